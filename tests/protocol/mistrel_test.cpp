// TMistrel: the error state and the Russian names of its codes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "mistrel/TMistrel.h"

namespace {

TEST(Mistrel, StartsWithoutError) {
    TMistrel m(nullptr, 0x04E40409);
    EXPECT_EQ(m.GetErrCode(), 0);
    EXPECT_EQ(m.ExCode, 0);
    EXPECT_EQ(m.GetLang(), 0x04E40409u);
}

TEST(Mistrel, EveryCodeOfTheLinkAndOfTheDriveHasARussianName) {
    const ushort codes[] = {257,   258,   259,   261,   513,   514,   515,   518,   519,   521,
                            522,   525,   0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308,
                            0x309, 0x30A, 0x30B, 0x30C, 0x30D, 0x30E, 0x310, 0x311, 0x312, 0x314,
                            0x315, 0x316, 0x317, 0x318, 0x319, 0x320, 0x340};
    TMistrel m(nullptr, 0);
    for (ushort code : codes) {
        const std::string name = m.GetErrName(code);
        ASSERT_NE(TMistrel::KnownName(code), nullptr) << code;
        EXPECT_EQ(name, TMistrel::KnownName(code));
        // Cyrillic letters are two bytes in UTF-8, starting with 0xD0 or 0xD1.
        EXPECT_NE(name.find('\xD0'), std::string::npos) << code << " " << name;
    }
    EXPECT_EQ(m.GetErrName(0x311), "Нет транспортного соединения");
    EXPECT_EQ(m.GetErrName(525), "Нет ответа от ФН (истекло время ожидания)");
}

TEST(Mistrel, EveryAnswerCodeOfTheDriveHasItsOwnRussianName) {
    TMistrel m(nullptr, 0);
    std::set<std::string> names;
    for (ushort code = 0x301; code <= 0x37F; ++code) {
        const char* name = TMistrel::KnownName(code);
        ASSERT_NE(name, nullptr) << code;
        EXPECT_NE(std::string(name).find('\xD0'), std::string::npos) << code << " " << name;
        EXPECT_TRUE(names.insert(name).second) << code << " named like another code: " << name;
        EXPECT_EQ(m.GetErrName(code), name);
    }
    EXPECT_EQ(m.GetErrName(0x345), "Ошибка ФН с уточняющим кодом 5 (код ответа 0x45)");
    EXPECT_EQ(m.GetErrName(0x313),
              "Код ответа ФН 0x13 не описан протоколом обмена (возможно, ФН новее программы)");
    EXPECT_EQ(m.GetErrName(0), "Нет ошибки");
    EXPECT_EQ(m.GetErrName(), "Нет ошибки");
    m.SetErrCode(0x345);
    m.SubCode = 5;
    EXPECT_EQ(m.GetErrName(), "Ошибка ФН с уточняющим кодом 5 (код ответа 0x45)");
}

TEST(Mistrel, UnknownCodesNameThemselvesByNumber) {
    TMistrel m(nullptr, 0);
    EXPECT_EQ(m.GetErrName(0x380), "Ошибка 896 (0x0380)");
    EXPECT_EQ(TMistrel::KnownName(0x380), nullptr);
    m.ExCode = 0x1234;
    EXPECT_EQ(m.GetErrExName(), "Дополнительный код 0x1234");
    m.ExCode = 0xFF0E;
    EXPECT_EQ(m.GetErrExName(), "Адаптер FTDI: ФН не ответил на свой адрес I2C");
    m.ExCode = 0;
    EXPECT_EQ(m.GetErrExName(), "");
}

TEST(Mistrel, CurrentNameCarriesTheSubCodeAndTheComputedCrc) {
    TMistrel m(nullptr, 0);
    m.SetErrCode(0x340);
    m.SubCode = 5;
    EXPECT_EQ(m.GetErrName(), "Ошибка ФН с уточняющим кодом (уточнение 5)");
    m.SetErrCode(518);
    m.CalcCrc = 0xBEEF;
    EXPECT_EQ(m.GetErrName(), "Неверная контрольная сумма ответа ФН (вычислена 0xBEEF)");
}

TEST(Mistrel, BufferFormsNeverPassTheCapacity) {
    TMistrel m(nullptr, 0);
    m.SetErrCode(0x303);  // "Отказ ФН": 15 bytes
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(m.GetErrName(buf, 6), buf);
    EXPECT_STREQ(buf, "От");  // 5 bytes of text would split "к": cut before it
    EXPECT_EQ(buf[6], 'x');
    char whole[64];
    EXPECT_STREQ(m.GetErrName(0x303, whole, sizeof whole), "Отказ ФН");
    buf[0] = 'x';
    m.GetErrExName(buf, 0);  // nothing may be written
    EXPECT_EQ(buf[0], 'x');
}

TEST(Mistrel, InSectCoversItsSection) {
    TMistrel m(nullptr, 0);
    const struct {
        ushort code, section;
        bool in;
    } rows[] = {{0x200, 0x200, true},  {0x2FF, 0x200, true}, {0x300, 0x200, false},
                {0x1FF, 0x200, false}, {0x345, 0x300, true}, {0, 0x300, false}};
    for (const auto& r : rows) {
        m.SetErrCode(r.code);
        EXPECT_EQ(m.InSect(r.section), r.in) << r.code << " in " << r.section;
    }
}

TEST(Mistrel, ClearEmptiesTheWholeState) {
    TMistrel m(nullptr, 0);
    m.ErrCode = 518;
    m.ExCode = 1;
    m.SubCode = 2;
    m.CalcCrc = 3;
    m.Notice = 1;
    m.Clear();
    EXPECT_EQ(m.ErrCode + m.ExCode + m.SubCode + m.CalcCrc + m.Notice, 0u);
    int w = 0;
    m.SetParentWnd(&w);
    EXPECT_EQ(m.GetParentWnd(), &w);
}

}  // namespace
