// The name lists of TDokar: Russian names of the values that the drive reports as codes and bit
// masks. One table per list; TDokar::GetListStrVal and TDokar::GetBitmaskStrVal look them up.
// Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dokar {

// List numbers as callers pass them.
inline constexpr std::uint16_t kListLifePhases = 2;       // code list
inline constexpr std::uint16_t kListDocumentTypes = 3;    // code list
inline constexpr std::uint16_t kListWarningFlags = 5;     // bit mask
inline constexpr std::uint16_t kListTaxSystems = 20;      // bit mask
inline constexpr std::uint16_t kListReregReasons = 22;    // bit mask
inline constexpr std::uint16_t kListOperatingModes = 27;  // bit mask

// A work buffer of this many bytes holds every text the lookups produce (the longest is the
// re-registration reasons with every bit set); a smaller buffer gets a cut text.
inline constexpr std::size_t kNameTextCapacity = 8192;

struct NameEntry {
    std::uint32_t value;  // the code, or the bit of a bit mask
    std::string_view name;
};

// ---- Code lists ---------------------------------------------------------------------------

inline constexpr NameEntry kLifePhases[] = {
    {0x00, "Настройка"},
    {0x01, "Готовность к фискализации"},
    {0x03, "Фискальный режим"},
    {0x07, "Постфискальный режим, идет передача ФД в ОФД"},
    {0x0F, "Чтение данных из архива ФН"},
};

inline constexpr NameEntry kDocumentTypes[] = {
    {0, "Нет документа"},
    {1, "Отчет о регистрации"},
    {2, "Отчет об открытии смены"},
    {3, "Кассовый чек"},
    {4, "Бланк строгой отчетности"},
    {5, "Отчет о закрытии смены"},
    {6, "Отчет о закрытии фискального накопителя"},
    {7, "Подтверждение оператора"},
    {11, "Отчет об изменении параметров регистрации"},
    {21, "Отчет о текущем состоянии расчетов"},
    {31, "Кассовый чек коррекции"},
    {41, "Бланк строгой отчетности коррекции"},
    {81, "Запрос о коде маркировки"},
    {82, "Уведомление о реализации маркированного товара"},
    {83, "Ответ на запрос о коде маркировки"},
    {84, "Квитанция на уведомление"},
};

// ---- Bit masks ----------------------------------------------------------------------------

inline constexpr NameEntry kWarningFlags[] = {
    {0x01, "Срочная замена КС (до окончания срока действия 3 дня)"},
    {0x02, "Исчерпание ресурса КС (до окончания срока действия 30 дней)"},
    {0x04, "Переполнение памяти ФН (архив ФН заполнен на 90%)"},
    {0x08, "Превышено время ожидания ответа ОФД"},
    {0x10, "Отказ по данным форматно-логического контроля (признак из подтверждения ОФД)"},
    {0x20, "Требуется настройка ККТ (признак из подтверждения ОФД)"},
    {0x40, "ОФД аннулирован (признак из подтверждения ОФД)"},
    {0x80, "Критическая ошибка ФН"},
};

inline constexpr NameEntry kTaxSystems[] = {
    {0x01, "Общая (ОСН)"},
    {0x02, "Упрощенная доход (УСН доход)"},
    {0x04, "Упрощенная доход минус расход (УСН доход - расход)"},
    {0x08, "Единый налог на вмененный доход (ЕНВД)"},
    {0x10, "Единый сельскохозяйственный налог (ЕСХН)"},
    {0x20, "Патентная система налогообложения (ПСН)"},
};

inline constexpr NameEntry kReregReasons[] = {
    {0x00000001, "Замена ФН"},
    {0x00000002, "Замена ОФД"},
    {0x00000004, "Изменение наименования пользователя ККТ"},
    {0x00000008, "Изменение адреса и (или) места установки (применения) ККТ"},
    {0x00000010, "Перевод ККТ из автономного режима в режим передачи данных"},
    {0x00000020, "Перевод ККТ из режима передачи данных в автономный режим"},
    {0x00000040, "Изменение версии модели ККТ"},
    {0x00000080, "Изменение перечня систем налогообложения"},
    {0x00000100, "Изменение номера автоматического устройства для расчетов"},
    {0x00000200, "Перевод ККТ из автоматического режима в неавтоматический режим"},
    {0x00000400, "Перевод ККТ из неавтоматического режима в автоматический режим"},
    {0x00000800,
     "Перевод ККТ из режима, не позволяющего формировать БСО, в режим, позволяющий "
     "формировать БСО"},
    {0x00001000,
     "Перевод ККТ из режима, позволяющего формировать БСО, в режим, не позволяющий "
     "формировать БСО"},
    {0x00002000,
     "Перевод ККТ из режима расчетов в сети Интернет в режим, позволяющий печатать "
     "кассовый чек и БСО"},
    {0x00004000,
     "Перевод ККТ из режима, позволяющего печатать кассовый чек и БСО, в режим "
     "расчетов в сети Интернет"},
    {0x00008000,
     "Перевод ККТ из режима, не позволяющего оказывать услуги платежного агента "
     "(субагента), в режим, позволяющий их оказывать"},
    {0x00010000,
     "Перевод ККТ из режима, позволяющего оказывать услуги платежного агента "
     "(субагента), в режим, не позволяющий их оказывать"},
    {0x00020000,
     "Перевод ККТ из режима, не позволяющего применять ККТ при проведении азартных "
     "игр, в режим, позволяющий это"},
    {0x00040000,
     "Перевод ККТ из режима, позволяющего применять ККТ при проведении азартных "
     "игр, в режим, не позволяющий это"},
    {0x00080000,
     "Перевод ККТ из режима, не позволяющего применять ККТ при проведении "
     "лотерей, в режим, позволяющий это"},
    {0x00100000,
     "Перевод ККТ из режима, позволяющего применять ККТ при проведении лотерей, в "
     "режим, не позволяющий это"},
    {0x00200000, "Изменение версии ФФД"},
    {0x80000000, "Иные причины"},
};

inline constexpr NameEntry kOperatingModes[] = {
    {0x01, "Шифрование"},
    {0x02, "Автономный режим"},
    {0x04, "Автоматический режим"},
    {0x08, "Применение в сфере услуг"},
    {0x10, "Режим БСО"},
    {0x20, "Применение в Интернет"},
};

// ---- Lookup -------------------------------------------------------------------------------

struct NameList {
    std::uint16_t number;
    bool bitmask;
    std::span<const NameEntry> entries;
    std::string_view zeroText;  // bit masks: what an empty mask means
};

inline constexpr NameList kNameLists[] = {
    {kListLifePhases, false, kLifePhases, {}},
    {kListDocumentTypes, false, kDocumentTypes, {}},
    {kListWarningFlags, true, kWarningFlags, "Нет предупреждений"},
    {kListTaxSystems, true, kTaxSystems, "Система налогообложения не указана"},
    {kListReregReasons, true, kReregReasons, "Причина не указана"},
    {kListOperatingModes, true, kOperatingModes, "Нет особых режимов работы"},
};

// The list `number`, or null.
constexpr const NameList* FindNameList(std::uint16_t number) {
    for (const NameList& list : kNameLists) {
        if (list.number == number) return &list;
    }
    return nullptr;
}

// The text of `value` in code list `list`; a value without a name is told with its number,
// printed in hexadecimal ("0x1B") when `radix` is 16 and in decimal otherwise.
std::string ListText(std::uint16_t list, std::uint8_t radix, std::int32_t value);

// The names of the bits set in `value` for bit-mask list `list`, lowest bit first, joined by
// "; "; bits without a name are told together as a hexadecimal mask; 0 gives the list's text
// for an empty mask.
std::string BitmaskText(std::uint16_t list, std::uint32_t value);

}  // namespace dokar
