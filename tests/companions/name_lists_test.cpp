#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "dokar/TDokar.h"
#include "dokar/name_lists.h"

namespace {

using namespace dokar;

// An object without a drive link, as the file viewer makes one for the names.
class NameLists : public ::testing::Test {
protected:
    std::string List(ushort list, uchar radix, std::int32_t value) {
        return dokar_.GetListStrVal(buffer_.data(), buffer_.size(), list, radix, value);
    }
    std::string Mask(ushort list, ulong32 value) {
        return dokar_.GetBitmaskStrVal(buffer_.data(), buffer_.size(), list, value);
    }

    TDokar dokar_{nullptr, "", "FNProtocol", nullptr, true, 0x04E40409};
    std::vector<uchar> buffer_ = std::vector<uchar>(kNameTextCapacity);
};

TEST_F(NameLists, CodeListsNameEveryValue) {
    struct Case {
        ushort list;
        std::int32_t value;
        const char* name;
    };
    const Case cases[] = {
        {kListLifePhases, 0, "Настройка"},
        {kListLifePhases, 1, "Готовность к фискализации"},
        {kListLifePhases, 3, "Фискальный режим"},
        {kListLifePhases, 7, "Постфискальный режим, идет передача ФД в ОФД"},
        {kListLifePhases, 15, "Чтение данных из архива ФН"},
        {kListDocumentTypes, 0, "Нет документа"},
        {kListDocumentTypes, 1, "Отчет о регистрации"},
        {kListDocumentTypes, 2, "Отчет об открытии смены"},
        {kListDocumentTypes, 3, "Кассовый чек"},
        {kListDocumentTypes, 4, "Бланк строгой отчетности"},
        {kListDocumentTypes, 5, "Отчет о закрытии смены"},
        {kListDocumentTypes, 6, "Отчет о закрытии фискального накопителя"},
        {kListDocumentTypes, 7, "Подтверждение оператора"},
        {kListDocumentTypes, 11, "Отчет об изменении параметров регистрации"},
        {kListDocumentTypes, 21, "Отчет о текущем состоянии расчетов"},
        {kListDocumentTypes, 31, "Кассовый чек коррекции"},
        {kListDocumentTypes, 41, "Бланк строгой отчетности коррекции"},
        {kListDocumentTypes, 84, "Квитанция на уведомление"},
        // A single bit of a mask list is a value of it too.
        {kListWarningFlags, 0x80, "Критическая ошибка ФН"},
    };
    for (const Case& c : cases) EXPECT_EQ(List(c.list, 16, c.value), c.name) << c.value;
}

TEST_F(NameLists, UnknownValuesAndListsAreSaidPlainly) {
    EXPECT_EQ(List(kListLifePhases, 16, 2), "Неизвестное значение 0x2");
    EXPECT_EQ(List(kListDocumentTypes, 16, 0x1B), "Неизвестное значение 0x1B");
    EXPECT_EQ(List(kListDocumentTypes, 10, 27), "Неизвестное значение 27");
    EXPECT_EQ(List(kListDocumentTypes, 10, -1), "Неизвестное значение -1");
    EXPECT_EQ(List(99, 16, 1), "Неизвестный список 99");
    EXPECT_EQ(Mask(99, 1), "Неизвестный список 99");
}

TEST_F(NameLists, BitmasksNameEverySetBitLowestFirst) {
    struct Case {
        ushort list;
        ulong32 value;
        const char* text;
    };
    const Case cases[] = {
        {kListWarningFlags, 0, "Нет предупреждений"},
        {kListWarningFlags, 0x05,
         "Срочная замена КС (до окончания срока действия 3 дня); Переполнение памяти ФН (архив "
         "ФН заполнен на 90%)"},
        {kListWarningFlags, 0x108,
         "Превышено время ожидания ответа ОФД; неизвестные биты 0x00000100"},
        {kListTaxSystems, 0, "Система налогообложения не указана"},
        {kListTaxSystems, 0x21, "Общая (ОСН); Патентная система налогообложения (ПСН)"},
        {kListTaxSystems, 0xC0, "неизвестные биты 0x000000C0"},
        {kListReregReasons, 0, "Причина не указана"},
        {kListReregReasons, 0x80000003, "Замена ФН; Замена ОФД; Иные причины"},
        {kListReregReasons, 0x00200000, "Изменение версии ФФД"},
        {kListReregReasons, 0x40000000, "неизвестные биты 0x40000000"},
        {kListOperatingModes, 0, "Нет особых режимов работы"},
        {kListOperatingModes, 0x3F,
         "Шифрование; Автономный режим; Автоматический режим; Применение в сфере услуг; Режим "
         "БСО; Применение в Интернет"},
    };
    for (const Case& c : cases) EXPECT_EQ(Mask(c.list, c.value), c.text) << c.list;
    // A code list asked for a mask names the code.
    EXPECT_EQ(Mask(kListLifePhases, 3), "Фискальный режим");
}

TEST_F(NameLists, EveryTextFitsTheAdvertisedCapacity) {
    for (const NameList& list : kNameLists) {
        const std::string all = BitmaskText(list.number, 0xFFFFFFFF);
        EXPECT_LT(all.size(), kNameTextCapacity) << list.number;
        EXPECT_EQ(Mask(list.number, 0xFFFFFFFF), all);
    }
}

TEST_F(NameLists, SmallBufferGetsACutTextAndNothingPastIt) {
    // 8 bytes of room inside a guarded array: "Настройка" is 18 bytes of UTF-8.
    std::array<uchar, 16> guarded;
    guarded.fill(0xEE);
    const char* text = dokar_.GetListStrVal(guarded.data() + 4, 8, kListLifePhases, 16, 0);
    EXPECT_EQ(reinterpret_cast<const uchar*>(text), guarded.data() + 4);
    EXPECT_STREQ(text, "Нас");  // 6 bytes: a cut never splits a character
    for (int i : {0, 1, 2, 3, 12, 13, 14, 15}) EXPECT_EQ(guarded[i], 0xEE) << i;

    EXPECT_STREQ(dokar_.GetBitmaskStrVal(nullptr, 100, kListTaxSystems, 1), "");
    uchar one = 0xEE;
    EXPECT_STREQ(dokar_.GetBitmaskStrVal(&one, 0, kListTaxSystems, 1), "");
    EXPECT_EQ(one, 0xEE);
    EXPECT_STREQ(dokar_.GetBitmaskStrVal(&one, 1, kListTaxSystems, 1), "");
    EXPECT_EQ(one, 0);
}

}  // namespace
