/* Tavrel's USB adapter discovery, exported by libtavrel_usb beside hidapi's HID functions
 * (hid_init .. hid_error, with hidapi's own interface and behaviour: <hidapi.h>).
 *
 * cdc_enumerate: finds a serial port whose USB device is an FTDI chip (ftdi_sio driver) with
 * the given vendor and product (0 = any) and copies that device's USB serial number into
 * `serial` (at most size - 1 characters, always terminated when size > 0). Returns 1 when a
 * matching port was found, 0 otherwise (then `serial` is unchanged). Thread-safe. */
#ifndef TAVREL_USB_H
#define TAVREL_USB_H

#ifdef __cplusplus
extern "C" {
#endif

int cdc_enumerate(short vid, short pid, char* serial, short size);

#ifdef __cplusplus
}
#endif

#endif
