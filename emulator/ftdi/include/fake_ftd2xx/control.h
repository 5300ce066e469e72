/* Control interface of the fake D2XX driver (libftd2xx.so built from emulator/ftdi), for tests
 * and benchmarks only. Reach these functions with dlsym on the loaded fake; the names are C
 * names.
 *
 * The fake models one FTDI chip that every listed serial number opens: in UART mode the bytes
 * written are frames for a virtual drive, whose answer reaches the host as the drive sends it,
 * and FT_Read waits, as the vendor's driver does, until the bytes asked for are there or the read
 * timeout of FT_SetTimeouts has passed (0: no wait); in MPSSE mode (bit mode 2) it decodes the I2C bus
 * conditions and bytes that the engine clocks and plays a drive at I2C address 2 (address byte
 * 0x04 write, 0x05 read). The drive behind it is either the virtual drive on a pty (its path in
 * FAKE_FTD2XX_DRIVE or set here) or a canned answer.
 *
 * Environment at load: FAKE_FTD2XX_SERIALS (comma-separated, default "FT12AB"),
 * FAKE_FTD2XX_DRIVE (pty path of the virtual drive). */
#ifndef FAKE_FTD2XX_CONTROL_H
#define FAKE_FTD2XX_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One change of the chip's pins. port 0 = ADBUS (value, direction), 1 = ACBUS, 2 = DTR (value
 * 1 = asserted). at_ns counts on the monotonic clock. */
typedef struct FakePinEvent {
    uint8_t port;
    uint8_t value;
    uint8_t dir;
    int64_t at_ns;
} FakePinEvent;

typedef struct FakeCounters {
    uint64_t writes;           /* FT_Write calls */
    uint64_t reads;            /* FT_Read calls */
    uint64_t address_attempts; /* address bytes for I2C address 2 after a start */
    uint64_t frames;           /* frames handed to the drive */
} FakeCounters;

/* Back to the state at load (environment re-read), the chip closed. */
typedef void (*fake_ftd2xx_reset_fn)(void);
/* Comma-separated serial numbers of the attached chips ("" = none). */
typedef void (*fake_ftd2xx_set_serials_fn)(const char* serials);
/* Pty path of the virtual drive (NULL or "" = none). */
typedef void (*fake_ftd2xx_set_drive_fn)(const char* path);
/* Every frame is answered with these bytes instead of the drive's (len 0 = the drive again). */
typedef void (*fake_ftd2xx_set_answer_fn)(const uint8_t* bytes, size_t len);
/* 0: the I2C address is never acknowledged. */
typedef void (*fake_ftd2xx_set_address_ack_fn)(int on);
/* Levels that ADBUS input pins read. */
typedef void (*fake_ftd2xx_set_adbus_inputs_fn)(uint8_t levels);
/* Value FT_GetModemStatus reports. */
typedef void (*fake_ftd2xx_set_modem_status_fn)(uint32_t status);
/* Pin changes since reset; returns the number of events (copies at most cap). */
typedef size_t (*fake_ftd2xx_pin_log_fn)(FakePinEvent* out, size_t cap);
/* MPSSE bytes written since reset (the first 1 MiB kept); returns their number. */
typedef size_t (*fake_ftd2xx_written_fn)(uint8_t* out, size_t cap);
typedef void (*fake_ftd2xx_counters_fn)(FakeCounters* out);

#ifdef __cplusplus
}
#endif

#endif
