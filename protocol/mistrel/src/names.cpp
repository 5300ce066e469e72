#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string>

#include "mistrel_names.h"

namespace mistrel {
namespace {

struct Entry {
    ushort code;
    const char* name;
};

// Sorted by code.
constexpr Entry kNames[] = {
    {0, "Нет ошибки"},
    // Port and device.
    {257, "Не удалось открыть или инициализировать порт (устройство USB)"},
    {258, "Для выбранного вида интерфейса нет канала связи с ФН"},
    {259, "Не удалось установить параметры порта или тайм-ауты"},
    {261, "Не найдена библиотека драйвера FTDI или её функция"},
    // Transport and frame.
    {513, "Команда не передана в ФН полностью"},
    {514, "Ответ ФН прерван или его длина недопустима"},
    {515, "Неверный первый байт ответа ФН"},
    {518, "Неверная контрольная сумма ответа ФН"},
    {519, "Неверный формат параметра ответа ФН"},
    {521, "Ошибка записи команды в ФН по шине I2C"},
    {522, "Не удалось прочитать ответ ФН через адаптер FTDI"},
    {525, "Нет ответа от ФН (истекло время ожидания)"},
    // Answers of the drive: 0x300 + answer code.
    {0x301, "Неизвестная команда, неверный формат посылки или неизвестные параметры"},
    {0x302, "Другое состояние ФН (команда в этом состоянии недопустима)"},
    {0x303, "Отказ ФН"},
    {0x304, "Отказ криптографического сопроцессора (КС)"},
    {0x305, "Параметры команды не соответствуют сроку эксплуатации ФН"},
    {0x306, "Архив ФН переполнен"},
    {0x307, "Неверные дата и (или) время"},
    {0x308, "Нет запрошенных данных"},
    {0x309, "Некорректное значение параметров команды"},
    {0x30A, "Некорректная команда"},
    {0x30B, "Неразрешённые реквизиты"},
    {0x30C, "Дублирование данных"},
    {0x30D, "Отсутствуют данные, необходимые для корректного учёта в ФН"},
    {0x30E, "Количество позиций в документе превысило допустимый предел"},
    {0x310, "Превышение размеров TLV-данных"},
    {0x311, "Нет транспортного соединения"},
    {0x312, "Исчерпан ресурс криптографического сопроцессора"},
    {0x314, "Исчерпан ресурс хранения документов"},
    {0x315, "Исчерпан ресурс ожидания передачи сообщения (превышено время ожидания)"},
    {0x316, "Продолжительность смены более 24 часов"},
    {0x317, "Неверная разница во времени между двумя операциями"},
    {0x318, "Некорректный реквизит, переданный ККТ в ФН"},
    {0x319, "Некорректный реквизит с признаком продажи подакцизного товара"},
    {0x320, "Сообщение от ОФД не может быть принято"},
    {0x323, "Ошибка обработки кода маркировки"},
    {0x324, "Ответ ОСУ (сервера маркировки) не может быть принят"},
    {0x340, "Ошибка ФН с уточняющим кодом"},
};

constexpr Entry kExNames[] = {
    {0xFF01, "Адаптер FTDI: не удалось открыть устройство"},
    {0xFF02, "Адаптер FTDI: не удалось сбросить или настроить устройство"},
    {0xFF03, "Адаптер FTDI: нет отклика синхронизации MPSSE"},
    {0xFF04, "Адаптер FTDI: не удалось настроить шину I2C"},
    {0xFF05, "Адаптер FTDI: не удалось выключить питание ФН"},
    {0xFF06, "Адаптер FTDI: не удалось включить питание ФН"},
    {0xFF07, "Адаптер FTDI: не удалось выбрать интерфейс ФН"},
    {0xFF08, "Адаптер FTDI: не удалось настроить или очистить UART"},
    {0xFF0C, "Адаптер FTDI: байт не подтверждён или не прочитан"},
    {0xFF0D, "Адаптер FTDI: не удалось сформировать STOP на шине I2C"},
    {0xFF0E, "Адаптер FTDI: ФН не ответил на свой адрес I2C"},
    {0xFF11, "Адаптер FTDI: не удалось освободить шину I2C"},
};

template <std::size_t N>
const char* Find(const Entry (&table)[N], ushort code) {
    const auto* it = std::lower_bound(std::begin(table), std::end(table), code,
                                      [](const Entry& e, ushort c) { return e.code < c; });
    return it != std::end(table) && it->code == code ? it->name : nullptr;
}

constexpr bool Sorted(const Entry* first, const Entry* last) {
    for (const Entry* e = first; e + 1 < last; ++e) {
        if (e->code >= (e + 1)->code) return false;
    }
    return true;
}
static_assert(Sorted(std::begin(kNames), std::end(kNames)));
static_assert(Sorted(std::begin(kExNames), std::end(kExNames)));

constexpr ushort kDriveBase = 0x300;
constexpr ushort kDriveLast = 0x37F;

// Names of the drive's answer codes that the table above leaves out: the codes with bit 6 carry
// a detail code in their low four bits; the others are kept free by the exchange protocol, and
// a drive that answers one is newer than this table.
std::string DriveCodeName(uchar answer) {
    char text[160];
    if ((answer & 0x40) != 0) {
        std::snprintf(text, sizeof text, "Ошибка ФН с уточняющим кодом %u (код ответа 0x%02X)",
                      unsigned(answer & 0x0F), unsigned{answer});
    } else {
        std::snprintf(text, sizeof text,
                      "Код ответа ФН 0x%02X не описан протоколом обмена (возможно, ФН новее "
                      "программы)",
                      unsigned{answer});
    }
    return text;
}

const std::array<std::string, 0x80>& DriveCodeNames() {
    static const std::array<std::string, 0x80> names = [] {
        std::array<std::string, 0x80> all;
        for (unsigned answer = 1; answer < all.size(); ++answer)
            all[answer] = DriveCodeName(static_cast<uchar>(answer));
        return all;
    }();
    return names;
}

}  // namespace

const char* FindName(ushort code) {
    if (const char* name = Find(kNames, code)) return name;
    if (code > kDriveBase && code <= kDriveLast) return DriveCodeNames()[code - kDriveBase].c_str();
    return nullptr;
}

const char* FindExName(ushort exCode) {
    return Find(kExNames, exCode);
}

}  // namespace mistrel
