#include "tavrel/verdicts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tavrel;

TEST(Verdicts, EveryNamedBitHasItsText) {
    struct Case {
        ulong32 bit;
        const char* name;
    };
    const Case cases[] = {
        {0x1, "Ошибка коммуникации с  ФН"},
        {0x2, "Ошибка КС - ФН ответил кодом 04"},
        {0x4, "Ошибка связи с КС"},
        {0x8, "Данные хранящиеся в КС не совпали с данными хранящимися в ФН"},
        {0x10, "Неверная версия ПО"},
        {0x20, "Ошибка структуры архива 1 (документ отсутствует)"},
        {0x40, "Ошибка структуры архива 2 (нарушена структура документа)"},
        {0x80, "Ошибка структуры константной области архива"},
        {0x100, "Прочие ошибки (неверный формат даты, несовпадение номеров)"},
        {0x200, "Недопустимое состояние ФН"},
        {0x400, "Нарушение условий эксплуатации ФН (неправильнная полярность)"},
        {0x800, "Нарушение условий эксплуатации ФН (выгорели входы)"},
        {0x1000, "Фатальные ошибки выявленные по анализу лог области ошибок"},
        {0x2000, "Сбой очереди на выдачу документов"},
        {0x4000, "Неверный фискальный признак ФП1"},
        {0x8000, "Неверный фискальный признак ФП2"},
        {0x10000, "Неисправность, внесенная при производстве"},
        {0x20000, "Неисправность PCBA"},
        {0x40000, "Нарушение структуры уведомления о выбытии марк.товара"},
        {0x20000000, "ПРЕДУПРЕЖДЕНИЕ, Память ФН близка к завершению!"},
        {0x40000000, "ПРЕДУПРЕЖДЕНИЕ, Неверный ИНН ОФД!"},
        {0x80000000, "ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResultBitName(c.bit), c.name) << std::hex << c.bit;
    EXPECT_EQ(ResultBitName(0), "");
    EXPECT_EQ(ResultBitName(0x80000), "");
    EXPECT_EQ(ResultBitName(0x3), "");  // not a single bit
    EXPECT_EQ(result::kNoLink | result::kWarnSlowStart, 0x80000001u);
}

TEST(Verdicts, CodeSplitsIntoFaultsAndWarnings) {
    EXPECT_FALSE(HasFault(0) || HasWarning(0));
    EXPECT_TRUE(HasWarning(result::kWarnSlowStart));
    EXPECT_FALSE(HasFault(result::kWarnSlowStart));  // a slow but healthy drive
    EXPECT_TRUE(HasFault(result::kNoLink));
    EXPECT_FALSE(HasWarning(result::kNoLink));
    const auto names = ResultCodeNames(0x80000201u | 0x100000u);  // 0x100000 has no name
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Ошибка коммуникации с  ФН");
    EXPECT_EQ(names[1], "Недопустимое состояние ФН");
    EXPECT_EQ(names[2], "ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!");
}

TEST(Verdicts, ResultCodeInWords) {
    EXPECT_EQ(ResultCodeWords(0), "00000000 (нет отметок)");
    EXPECT_EQ(ResultCodeWords(0x80000200u),
              "80000200 (Недопустимое состояние ФН; ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!)");
}

TEST(Verdicts, PhaseNamesAndPickListPositions) {
    struct Case {
        uchar code;
        const char* name;
        int position;
    };
    const Case phases[] = {{0, "Настройка", 0},        {1, "Готов к фискализации", 1},
                           {3, "Фискальный режим", 2}, {7, "Передача ФД в ОФД", 3},
                           {15, "Архив закрыт", 4},    {255, "Не определена", 5}};
    for (const Case& c : phases) {
        EXPECT_EQ(PhaseName(c.code), c.name);
        EXPECT_EQ(PhaseListIndex(c.code), c.position);
        EXPECT_EQ(PhaseFromListIndex(c.position), c.code);
        EXPECT_EQ(PhaseFromListIndex(PhaseListIndex(c.code)), c.code);
    }
    for (uchar code : {2, 4, 8, 16, 254}) {
        EXPECT_EQ(PhaseName(code), "");
        EXPECT_EQ(PhaseListIndex(code), -1);
    }
    // Other positions come back as they are (low byte).
    EXPECT_EQ(PhaseFromListIndex(6), 6);
    EXPECT_EQ(PhaseFromListIndex(-1), 255);
    EXPECT_EQ(PhaseFromListIndex(0x107), 7);
}

TEST(Verdicts, WarrantyCaseTexts) {
    EXPECT_EQ(WarrantyCaseText(0), "Стандартный случай");
    EXPECT_EQ(WarrantyCaseText(11),
              "Превышен гарантийный срок, или срок ввода устройства в эксплуатацию");
    EXPECT_EQ(WarrantyCaseText(14),
              "На ФН данного типа (давальческое сырье) гарантийные обязательства не "
              "распространяются");
    EXPECT_EQ(WarrantyCaseText(20), "ФН закрыт");
    EXPECT_EQ(WarrantyCaseText(22),
              "Отсутствуют или не заполнены паспорт и(или) сопроводительные документы");
    for (int code = 11; code <= 22; ++code) EXPECT_NE(WarrantyCaseText(code), "") << code;
    for (int code : {1, 5, 10, 23, -1, 255}) EXPECT_EQ(WarrantyCaseText(code), "") << code;
}

}  // namespace
