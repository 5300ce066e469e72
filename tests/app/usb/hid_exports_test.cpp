// The library exports hidapi's HID functions itself, so programs that look them up in Tavrel's
// library find them; hid_init and hid_enumerate behave as hidapi's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <hidapi.h>

namespace {

TEST(HidExports, EveryHidFunctionIsExportedByTheLibrary) {
    void* lib = dlopen(TAVREL_USB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"hid_init", "hid_exit", "hid_enumerate", "hid_free_enumeration", "hid_open",
          "hid_open_path", "hid_write_timeout", "hid_read_timeout", "hid_read",
          "hid_set_nonblocking", "hid_send_feature_report", "hid_get_feature_report", "hid_close",
          "hid_get_manufacturer_string", "hid_get_product_string", "hid_get_serial_number_string",
          "hid_get_indexed_string", "hid_error", "cdc_enumerate"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

TEST(HidExports, BehaveAsHidapi) {
    ASSERT_EQ(hid_init(), 0);
    // A vendor id no device uses: an empty enumeration.
    hid_device_info* devs = hid_enumerate(0xFFFE, 0xFFFE);
    EXPECT_EQ(devs, nullptr);
    hid_free_enumeration(devs);
    EXPECT_EQ(hid_open(0xFFFE, 0xFFFE, nullptr), nullptr);
    EXPECT_EQ(hid_exit(), 0);
}

}  // namespace
