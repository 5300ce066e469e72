// Rows in PostgreSQL's binary COPY format: every value goes as its length and its bytes, so no
// text needs escaping and bytes need no hexadecimal form.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quillet/types.h"

namespace store::detail {

class CopyRows {
public:
    CopyRows();  // starts with the format's signature and header

    void Row(int fields);  // then exactly `fields` values
    void Null();
    void Int8(std::int64_t value);  // BIGINT
    void Int4(std::int32_t value);  // INTEGER
    void Bytes(std::span<const uchar> bytes);
    void Text(std::string_view text);  // UTF-8
    void End();                        // after the last row

    // What is ready to send; the caller sends it and clears it.
    std::string& Data() { return data_; }

private:
    void Put(std::uint64_t value, int size);
    std::string data_;
};

}  // namespace store::detail
