// A report of a healthy drive in fiscal mode, built through the writer API as the test procedure
// would: the reviewed golden files in data/ are made from it.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quillet/datetime.h"
#include "tavrel/report_document.h"

namespace fixture {

inline TDateTime At(int y, int mo, int d, int h = 0, int mi = 0) {
    quillet::DateTimeFields f;
    f.year = y, f.month = mo, f.day = d, f.hour = h, f.minute = mi;
    TDateTime v;
    quillet::TryEncodeDateTime(f, v);
    return v;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string DataPath(const std::string& name) {
    return std::string(TAVREL_SOURCE_DIR) + "/tests/app/diagnostic/data/" + name;
}

inline tavrel::ReportHeader Header(bool fnPresent = true) {
    tavrel::ReportHeader h;
    h.started = At(2024, 5, 19, 12, 34);
    h.ctoName = "ООО \"Сервис & Касса\"";
    h.ctoInn = "7707083893";
    h.person = "Иванов И.И.";
    h.contactPhone = "+7 495 123-45-67";
    h.contactEMail = "cto@example.ru";
    h.appTitle = "Таврель";
    h.appVersion = "0.1.0.0";
    h.fnPresent = fnPresent;
    return h;
}

// Every section of a full run, in the order the test procedure writes them.
inline void FillHealthyReport(tavrel::ReportDocument& doc) {
    using namespace tavrel;
    doc.Begin(Header());

    const std::vector<std::uint8_t> crc{0x5A, 0x01, 0x02, 0xAB};
    doc.AddFirmware({"fn v 2.1.3\x01  ", crc, 1});

    doc.SetLivePhase(3);
    CurrentState st;
    st.ffdOfDrive = 2;
    st.ffdCurrent = 2;
    st.lifePhase = 3;
    st.curDoc = 0;
    st.docData = 0;
    st.sessState = 1;
    st.flags = 0x05;
    st.dateTime = At(2024, 5, 19, 12, 30);
    st.fnNum = "9999078900012345";
    st.docNum = 120;
    st.recNum = 7;
    st.sessNum = 42;
    doc.AddCurrentState(st);

    LastDocument last;
    last.type = 3;
    last.confirmSign = 1;
    last.dateTime = At(2024, 5, 19, 12, 29);
    last.docNum = 120;
    last.fiscalSign = 3520641937u;
    last.sum = 1234.5;
    doc.AddLastDocument(last);
    doc.AddFullDocData(std::vector<std::uint8_t>{0x03, 0x00, 0x78});

    doc.AddRegistrationHistory(At(2025, 6, 30), 2, 10);
    RegistrationRecord main;
    main.dateTime = At(2023, 1, 10, 9, 5);
    main.innOfd = "7704211201  ";
    main.inn = " 500100732259";
    main.kkmNum = "0000000001012345    ";
    main.nalogSign = 0x03;
    main.mode = 0x01;
    main.docNum = 1;
    main.fiscalSign = 1111111111u;
    main.docCount = 120;
    doc.AddRegistration(1, main);
    RegistrationRecord rereg = main;
    rereg.dateTime = At(2023, 9, 1, 15, 0);
    rereg.docNum = 40;
    rereg.fiscalSign = 2222222222u;
    rereg.docCount = 80;
    rereg.reason = 0x06;
    doc.AddRegistration(2, rereg);
    doc.SetRegistrationDocCount(1, 38);

    CryptoData c;
    c.fnNum = "9999078900012345";
    c.docNum = 120;
    c.shift = CryptoData::Shift{42, 1};
    c.registration = CryptoData::Registration{At(2024, 5, 19, 12, 31), "7704211201", "500100732259",
                                              "0000000001012345"};
    doc.AddCryptoData(c);

    const std::vector<std::uint8_t> message{0xDE, 0xAD, 0xBE, 0xEF};
    doc.AddOperatorMessage({118, At(2024, 5, 19, 11, 0), 3, message});
    doc.AddTlvDocument(std::vector<std::uint8_t>{0x03, 0x00, 0x02, 0x00, 0x01, 0x02});

    doc.AddLogArea(1, 0, std::vector<std::uint8_t>{0xFF, 0x00});
    doc.AddSaveArea(0, std::vector<std::uint8_t>{0x10});
    doc.AddLastErrors(std::vector<std::uint8_t>{});

    ReportOutcome out;
    out.resultCode = 0x80000000u;
    out.arcState = ArcState::Succeeded;
    out.fnFctNum = "9999078900012345";
    out.kkmNum = "0000000001012345    ";
    out.orgUserName = "ИП Петров П.П.";
    out.orgUserInn = "500100732259";
    doc.Finish(out);
}

}  // namespace fixture
