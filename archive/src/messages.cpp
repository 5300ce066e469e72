#include "messages.h"

#include "sorrel/sorrel.h"

namespace sorrel {

namespace {

// The texts as the interface has always written them, spelling included: callers compare them.
struct Row {
    std::int32_t code;
    const char* archive;
    const char* notification;  // null: no text
    const char* parse;
};

constexpr Row kRows[] = {
    {SORREL_OK, "Операция выполнена успешно", "Операция выполнена успешно",
     "Операция выполнена успешно"},
    {SORREL_NO_SESSION, "Нет ни одной открытой сессии", "Нет ни одной открытой сессии",
     "Нет ни одной открытой сессии"},
    {SORREL_SESSION_OPEN, "Операция невозможна при отрытой сесии",
     "Операция невозможна при отрытой сесии", "Операция невозможна при отрытой сесии"},
    {SORREL_BAD_ARGUMENTS, "Неверные входные параметры функции",
     "Неверные входные параметры функции", "Неверные входные параметры функции"},
    {SORREL_PORT_ERROR, "Ошибка открытия коммуникационного порта",
     "Ошибка открытия коммуникационного порта", "Ошибка открытия коммуникационного порта"},
    {SORREL_DRIVE_CHANGED, "ФН был изменен, требуется закрытие и повторное открытие сеесии",
     "ФН был изменен, требуется закрытие и повторное открытие сеесии",
     "ФН был изменен, требуется закрытие и повторное открытие сеесии"},
    {SORREL_ABORTED, "Процесс был прерван пользователем", "Процесс был прерван пользователем",
     "Процесс был прерван пользователем"},
    {SORREL_BAD_DRIVE_STATE, "Недопустимое состояние ФН", nullptr, nullptr},
    {SORREL_NO_MORE_DATA, "Нет данных для чтения", nullptr, nullptr},
};

constexpr std::string_view kFatal = "Фатальная ошибка ФН";

}  // namespace

std::optional<std::string> StateMessage(MessageColumn column, std::int32_t code,
                                        std::string_view driveErrorName, std::uint32_t fileError) {
    if (code == SORREL_DRIVE_FATAL) {
        if (column == MessageColumn::Parse) return std::string(kFatal);
        std::string text(kFatal);
        text += " - ";
        text += driveErrorName.empty() ? "нарушение структуры архива" : driveErrorName;
        return text;
    }
    if (code == SORREL_FILE_ERROR)
        return "Ошибка при работе с файлом - " + std::to_string(fileError);
    for (const Row& row : kRows) {
        if (row.code != code) continue;
        const char* text = column == MessageColumn::Archive        ? row.archive
                           : column == MessageColumn::Notification ? row.notification
                                                                   : row.parse;
        if (text == nullptr) return std::nullopt;
        return std::string(text);
    }
    return std::nullopt;
}

}  // namespace sorrel
