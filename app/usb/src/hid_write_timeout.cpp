// hid_write_timeout, which the Windows builds of hidapi offer and Debian's hidraw build lacks.
// On hidraw a write hands the report to the kernel at once, so the time limit has nothing to
// bound: the call is hid_write.
#include <hidapi.h>

extern "C" __attribute__((visibility("default"))) int hid_write_timeout(hid_device* dev,
                                                                        const unsigned char* data,
                                                                        size_t length,
                                                                        int /*milliseconds*/) {
    return hid_write(dev, data, length);
}
