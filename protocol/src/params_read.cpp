// Answer fields: the GetParam wrappers over Quillet's readers. A failed read leaves 519 in the
// error state; a successful one leaves the error state alone.
#include "linkor/TLinkor.h"
#include "quillet/params.h"

bool TLinkor::ReadResult(int rc) {
    if (rc == 0) return true;
    ErrorObj.ErrCode = static_cast<ushort>(rc);
    return false;
}

bool TLinkor::GetParam(uchar** out, std::size_t capacity, uchar* conv, uchar type, ushort& len,
                       int radix) {
    return ReadResult(
        _GetParam(answer_, answerLen_, &answerCursor_, out, capacity, conv, type, len, radix));
}

bool TLinkor::GetParam(char* out, std::size_t capacity, uchar* conv, uchar type, ushort& len,
                       int radix) {
    return ReadResult(_GetParam(answer_, answerLen_, &answerCursor_, reinterpret_cast<uchar*>(out),
                                capacity, conv, type, len, radix));
}

bool TLinkor::GetParam(double& out, uchar type, ushort& len) {
    return ReadResult(_GetParam(answer_, answerLen_, &answerCursor_, out, type, len));
}

bool TLinkor::GetParam(TDateTime& out, uchar type) {
    return ReadResult(_GetParam(answer_, answerLen_, &answerCursor_, out, type));
}

bool TLinkor::GetParam(ulong32& out, uchar type) {
    return ReadResult(_GetParam(answer_, answerLen_, &answerCursor_, out, type));
}

bool TLinkor::GetParam(std::uint64_t& out, uchar type) {
    return ReadResult(_GetParam(answer_, answerLen_, &answerCursor_, out, type));
}

bool TLinkor::GetCmdParam(char* out, std::size_t capacity, uchar* conv, uchar type, ushort& len,
                          int radix) {
    return ReadResult(_GetParam(command_, commandLen_, &commandCursor_,
                                reinterpret_cast<uchar*>(out), capacity, conv, type, len, radix));
}
