#include "tavrel/verdicts.h"

#include <array>
#include <cstdio>

namespace tavrel {
namespace {

struct BitName {
    ulong32 bit;
    std::string_view name;
};

// The texts travel in mails and printed forms as they stand, typos of the established wording
// included (receivers compare them).
constexpr std::array kResultBits{
    BitName{result::kNoLink, "Ошибка коммуникации с  ФН"},
    BitName{result::kCryptoAnswered04, "Ошибка КС - ФН ответил кодом 04"},
    BitName{result::kCryptoLink, "Ошибка связи с КС"},
    BitName{result::kCryptoDataMismatch,
            "Данные хранящиеся в КС не совпали с данными хранящимися в ФН"},
    BitName{result::kWrongFirmware, "Неверная версия ПО"},
    BitName{result::kArchiveMissingDoc, "Ошибка структуры архива 1 (документ отсутствует)"},
    BitName{result::kArchiveBrokenDoc, "Ошибка структуры архива 2 (нарушена структура документа)"},
    BitName{result::kConstantArea, "Ошибка структуры константной области архива"},
    BitName{result::kOther, "Прочие ошибки (неверный формат даты, несовпадение номеров)"},
    BitName{result::kInvalidState, "Недопустимое состояние ФН"},
    BitName{result::kWrongPolarity, "Нарушение условий эксплуатации ФН (неправильнная полярность)"},
    BitName{result::kBurntInputs, "Нарушение условий эксплуатации ФН (выгорели входы)"},
    BitName{result::kFatalInLog, "Фатальные ошибки выявленные по анализу лог области ошибок"},
    BitName{result::kReceiptQueue, "Сбой очереди на выдачу документов"},
    BitName{result::kWrongFp1, "Неверный фискальный признак ФП1"},
    BitName{result::kWrongFp2, "Неверный фискальный признак ФП2"},
    BitName{result::kFactoryFault, "Неисправность, внесенная при производстве"},
    BitName{result::kPcbaFault, "Неисправность PCBA"},
    BitName{result::kMarkingNotice, "Нарушение структуры уведомления о выбытии марк.товара"},
    BitName{result::kWarnMemoryNearlyFull, "ПРЕДУПРЕЖДЕНИЕ, Память ФН близка к завершению!"},
    BitName{result::kWarnWrongOfdInn, "ПРЕДУПРЕЖДЕНИЕ, Неверный ИНН ОФД!"},
    BitName{result::kWarnSlowStart, "ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!"},
};

struct Phase {
    uchar code;
    std::string_view name;
};

// In pick-list order: the position in this table is the position in the save dialog's list.
constexpr std::array kPhases{
    Phase{0, "Настройка"},        Phase{1, "Готов к фискализации"},
    Phase{3, "Фискальный режим"}, Phase{7, "Передача ФД в ОФД"},
    Phase{15, "Архив закрыт"},    Phase{kPhaseUndefined, "Не определена"},
};

struct WarrantyCase {
    int code;
    std::string_view text;
};

constexpr std::array kWarrantyCases{
    WarrantyCase{0, "Стандартный случай"},
    WarrantyCase{11, "Превышен гарантийный срок, или срок ввода устройства в эксплуатацию"},
    WarrantyCase{12,
                 "На устройства данного производителя гарантийные обязательства не "
                 "распространяются"},
    WarrantyCase{13, "На МГМ гарантийные обязательства не распространяются"},
    WarrantyCase{14,
                 "На ФН данного типа (давальческое сырье) гарантийные обязательства не "
                 "распространяются"},
    WarrantyCase{15,
                 "Нарушены условия эксплуатации или превышены допустимые значения напряжения "
                 "питания"},
    WarrantyCase{16, "Превышены допустимые уровни управляющих сигналов"},
    WarrantyCase{17, "Нарушен порядок ввода ФН в эксплуатацию"},
    WarrantyCase{18, "Нарушен порядок установки и замены ФН в ККТ"},
    WarrantyCase{19, "Исчерпан срок службы или ресурс ФН"},
    WarrantyCase{20, "ФН закрыт"},
    WarrantyCase{21,
                 "Обнаружены механические повреждения или нарушение целостности корпуса или "
                 "этикетки"},
    WarrantyCase{22, "Отсутствуют или не заполнены паспорт и(или) сопроводительные документы"},
};

}  // namespace

std::string_view ResultBitName(ulong32 bit) {
    for (const auto& b : kResultBits) {
        if (b.bit == bit) return b.name;
    }
    return {};
}

std::vector<std::string_view> ResultCodeNames(ulong32 code) {
    std::vector<std::string_view> names;
    for (const auto& b : kResultBits) {
        if (code & b.bit) names.push_back(b.name);
    }
    return names;
}

std::string ResultCodeWords(ulong32 code) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", unsigned(code));
    std::string words;
    for (std::string_view name : ResultCodeNames(code))
        words += (words.empty() ? "" : "; ") + std::string(name);
    return std::string(hex) + " (" + (words.empty() ? "нет отметок" : words) + ")";
}

std::string_view PhaseName(uchar code) {
    for (const auto& p : kPhases) {
        if (p.code == code) return p.name;
    }
    return {};
}

int PhaseListIndex(uchar code) {
    for (std::size_t i = 0; i < kPhases.size(); ++i) {
        if (kPhases[i].code == code) return static_cast<int>(i);
    }
    return -1;
}

uchar PhaseFromListIndex(int position) {
    if (position >= 0 && position < static_cast<int>(kPhases.size())) return kPhases[position].code;
    return static_cast<uchar>(position & 0xFF);
}

std::string_view WarrantyCaseText(int code) {
    for (const auto& w : kWarrantyCases) {
        if (w.code == code) return w.text;
    }
    return {};
}

}  // namespace tavrel
