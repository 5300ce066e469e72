// The MIME message of a mailed report, composed without any network.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "quillet/codepage.h"
#include "smtp_test_server.h"
#include "tavrel/documents/base64.h"
#include "tavrel/documents/mail.h"
#include "temp_dir.h"

namespace tavrel::documents {
namespace {

using namespace std::chrono;

const std::string kSubject = "Заявка на предварительное тестирование ФН";
const std::string kBodyLine = "Отчет о предварительном тестировании ФН:";
// base64 of the Windows-1251 bytes, computed independently.
const std::string kSubjectWord =
    "=?windows-1251?B?x+D/4urgIO3gIO/w5eTi4PDo8uXr/O3u5SDy5fHy6PDu4uDt6OUg1M0=?=";
const std::string kBodyWord =
    "=?windows-1251?B?zvL35fIg7iDv8OXk4uDw6PLl6/zt7uwg8uXx8ujw7uLg7ejoINTNOg0K?=";
// The file name "Отчёт 0000000000000001.tst" as an RFC 2231 parameter and its ASCII fallback.
const std::string kFileParameter = "filename*=windows-1251''%CE%F2%F7%B8%F2%200000000000000001.tst";
const std::string kFileFallback = "_____ 0000000000000001.tst";

const auto kDate = sys_days{year{2026} / December / 16} + hours{8} + minutes{30};

MailMessage ReportMessage() {
    MailMessage m;
    m.senderAddress = "cto@example.org";
    m.senderName = "Иванов Иван +7 900 000-00-00";
    m.recipients = "fn-tests@example.org";
    m.subject = kSubject;
    m.charset = "windows-1251";
    m.bodyLines = {kBodyLine};
    return m;
}

std::vector<MailAttachment> ReportAttachment() {
    MailAttachment a{"Отчёт 0000000000000001.tst", {}};
    for (int i = 0; i < 300; ++i) a.content.push_back(static_cast<std::uint8_t>(i));
    return {a};
}

std::string Compose(const MailMessage& m, const std::vector<MailAttachment>& a) {
    std::string out;
    EXPECT_TRUE(ComposeMail(m, a, kDate, out));
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, pos - start));
        start = pos + 2;
    }
    EXPECT_EQ(start, text.size()) << "text must end with CR LF";
    return lines;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Base64, Rfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64Encode({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()}),
                  encoded);
    }
}

TEST(Base64, LinesOf76) {
    const std::vector<std::uint8_t> data(200, 0xFF);
    const auto lines = Lines(Base64EncodeLines(data));
    ASSERT_EQ(lines.size(), 4u);  // 268 characters
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 76u);
    EXPECT_EQ(lines.back(), std::string(38, '/') + "8=");
    EXPECT_EQ(Base64EncodeLines({}), "");
}

TEST(MailCompose, EncodedWords) {
    EXPECT_EQ(EncodeWords(kSubject), std::vector<std::string>{kSubjectWord});
    EXPECT_EQ(kSubjectWord.size(), 75u);
    EXPECT_EQ(EncodeWords(std::string(42, 'x')).size(), 1u);
    EXPECT_EQ(EncodeWords(""), std::vector<std::string>{"=?windows-1251?B?"
                                                        "?="});

    const auto words = EncodeWords(std::string(100, 'x'));
    ASSERT_EQ(words.size(), 3u);
    for (const auto& w : words) EXPECT_LE(w.size(), 75u);
    EXPECT_EQ(words[2], "=?windows-1251?B?eHh4eHh4eHh4eHh4eHh4eA==?=");  // the last 16 bytes
}

TEST(MailCompose, ReportWithAttachment) {
    const std::string m = Compose(ReportMessage(), ReportAttachment());
    const auto lines = Lines(m);
    for (const auto& line : lines) {
        EXPECT_LE(line.size(), 998u);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    EXPECT_TRUE(Contains(m, "Date: Wed, 16 Dec 2026 08:30:00 +0000\r\n"));
    EXPECT_TRUE(Contains(m, "\r\nSubject: " + kSubjectWord + "\r\n"));
    EXPECT_TRUE(Contains(m, "\r\nFrom: " + EncodeWords("Иванов Иван +7 900 000-00-00")[0] +
                                "\r\n <cto@example.org>\r\n"));
    EXPECT_TRUE(Contains(m, "\r\nTo: fn-tests@example.org\r\n"));
    EXPECT_TRUE(Contains(m, "\r\nMIME-Version: 1.0\r\n"));
    EXPECT_TRUE(Contains(m, "\r\nContent-Type: multipart/mixed; charset=windows-1251;\r\n"));
    // Everything is 7-bit and says so.
    EXPECT_TRUE(Contains(m, "\r\nContent-Transfer-Encoding: 7bit\r\n"));
    EXPECT_FALSE(Contains(m, "8bit"));
    EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](char c) { return (c & 0x80) == 0; }));
    EXPECT_TRUE(std::regex_search(
        m, std::regex("\r\nMessage-ID: <[0-9a-f]{32}\\.tavrel@example\\.org>\r\n")));

    // Preamble: the body text as an encoded word, right after the header.
    const auto headerEnd = m.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_EQ(m.substr(headerEnd + 4, kBodyWord.size() + 2), kBodyWord + "\r\n");

    EXPECT_TRUE(Contains(m,
                         "Content-Type: text/plain; charset=windows-1251\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\n"
                         "zvL35fIg7iDv8OXk4uDw6PLl6/zt7uwg8uXx8ujw7uLg7ejoINTNOg0K\r\n"));
    EXPECT_TRUE(Contains(m, "Content-Type: application/octet-stream;\r\n\tname=\"" + kFileFallback +
                                "\"\r\nContent-Transfer-Encoding: base64\r\n"
                                "Content-Disposition: attachment;\r\n\t" +
                                kFileParameter + "\r\n\r\nAAECAwQFBgcI"));
    EXPECT_TRUE(m.ends_with("\r\n--=_tavrel_report_part--\r\n"));
}

TEST(MailCompose, TextOnlyIsASinglePartMessage) {
    const std::string m = Compose(ReportMessage(), {});
    EXPECT_FALSE(Contains(m, "multipart"));
    EXPECT_TRUE(Contains(m,
                         "Content-Type: text/plain; charset=windows-1251\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\n"
                         "zvL35fIg7iDv8OXk4uDw6PLl6/zt7uwg8uXx8ujw7uLg7ejoINTNOg0K\r\n"));
}

TEST(MailCompose, Utf8TextPart) {
    MailMessage msg = ReportMessage();
    msg.charset = "UTF-8";
    msg.bodyLines = {"Ёж"};
    const std::string m = Compose(msg, {});
    EXPECT_TRUE(
        Contains(m, "charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n0IHQtg0K\r\n"));
}

TEST(MailCompose, AttachmentsWithoutText) {
    MailMessage msg = ReportMessage();
    msg.bodyLines.clear();
    const std::string m = Compose(msg, ReportAttachment());
    const auto headerEnd = m.find("\r\n\r\n");
    EXPECT_EQ(m.substr(headerEnd + 4, 26), "--=_tavrel_report_part\r\nCo");
    EXPECT_FALSE(Contains(m, "text/plain"));
}

TEST(MailCompose, LongHeaderTextsAreSplitIntoWords) {
    MailMessage msg = ReportMessage();
    msg.senderName = "";
    for (int i = 0; i < 100; ++i) msg.senderName += "Ж";
    msg.recipients =
        "recipient-1@example.org, recipient-2@example.org, recipient-3@example.org, "
        "recipient-4@example.org";
    const std::string m = Compose(msg, {});
    EXPECT_TRUE(Contains(m, "From: =?windows-1251?B?xsbG"));
    EXPECT_TRUE(Contains(m, "?=\r\n =?windows-1251?B?xsbG"));
    EXPECT_TRUE(Contains(m, "recipient-3@example.org,\r\n recipient-4@example.org"));
    std::istringstream words(m.substr(0, m.find("\r\n\r\n")));
    for (std::string w; words >> w;) {
        if (w.starts_with("=?")) {
            EXPECT_LE(w.size(), 75u) << w;
        }
    }
}

TEST(MailCompose, NonAsciiDisplayNamesOfRecipientsAreEncoded) {
    MailMessage msg = ReportMessage();
    msg.recipients = "Петров <petrov@example.org>, b@example.org";
    const std::string m = Compose(msg, {});
    EXPECT_TRUE(Contains(
        m, "\r\nTo: " + EncodeWords("Петров")[0] + " <petrov@example.org>, b@example.org\r\n"));
}

TEST(MailCompose, MissingOrUnsafeInputsAreRefused) {
    struct Case {
        const char* what;
        void (*change)(MailMessage&);
    };
    const Case cases[] = {
        {"sender address", [](MailMessage& m) { m.senderAddress.clear(); }},
        {"sender name", [](MailMessage& m) { m.senderName.clear(); }},
        {"recipients", [](MailMessage& m) { m.recipients.clear(); }},
        {"recipients of commas", [](MailMessage& m) { m.recipients = " , ,"; }},
        {"subject", [](MailMessage& m) { m.subject.clear(); }},
        {"charset", [](MailMessage& m) { m.charset.clear(); }},
        {"unknown charset", [](MailMessage& m) { m.charset = "koi8-r"; }},
        {"header in recipients", [](MailMessage& m) { m.recipients += "\r\nBcc: x@evil.org"; }},
        {"header in address", [](MailMessage& m) { m.senderAddress += "\r\nBcc: x@evil.org"; }},
        {"two senders", [](MailMessage& m) { m.senderAddress += ", x@evil.org"; }},
    };
    for (const auto& c : cases) {
        MailMessage m = ReportMessage();
        c.change(m);
        std::string out = "untouched";
        EXPECT_FALSE(ComposeMail(m, ReportAttachment(), kDate, out)) << c.what;
        EXPECT_EQ(out, "untouched") << c.what;
    }
}

TEST(MailCompose, MessageIdsDiffer) {
    EXPECT_NE(Compose(ReportMessage(), {}).substr(0, 400),
              Compose(ReportMessage(), {}).substr(0, 400));
}

// Encoded words stay within 75 characters and never cut a character: each word decodes alone.
TEST(MailCompose, EncodedWordsKeepCharactersWhole) {
    struct Case {
        std::string text, charset;
    };
    const Case cases[] = {
        {kSubject, "windows-1251"},
        {std::string(200, 'x'), "windows-1251"},
        {"Проверка ✓ " + std::string(10, 'x') + "✓✓✓ Ёжик ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ ✓ 漢字漢字漢字漢字漢字",
         "utf-8"},
        {"Ωмега😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "utf-8"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& w : EncodeWords(c.text)) {
            EXPECT_LE(w.size(), 75u) << w;
            const std::string head = "=?" + c.charset + "?B?";
            ASSERT_EQ(w.rfind(head, 0), 0u) << w;
            const std::string b64 = w.substr(head.size(), w.size() - head.size() - 2);
            std::string bytes;
            // Decoded with the standard alphabet.
            static const std::string kAlphabet =
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::uint32_t acc = 0;
            int bits = 0;
            for (const char ch : b64) {
                if (ch == '=') break;
                acc = (acc << 6) | static_cast<std::uint32_t>(kAlphabet.find(ch));
                bits += 6;
                if (bits >= 8) {
                    bits -= 8;
                    bytes += static_cast<char>((acc >> bits) & 0xFF);
                }
            }
            const std::string text = c.charset == "utf-8" ? bytes : Cp1251ToUtf8(bytes);
            if (c.charset == "utf-8") {
                for (std::size_t i = 0; i < text.size();)
                    ASSERT_NE(DecodeUtf8(text, i), kInvalidUtf8) << w << " cuts a character";
            }
            joined += text;
        }
        EXPECT_EQ(joined, c.text);
    }
}

// The reader's side: Python's email package (default policy) reads every message without a
// defect and finds the names, addresses and file names as they were given.
class MailReader : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(TAVREL_PYTHON3).empty()) GTEST_SKIP() << "no system python3";
    }
    nlohmann::json Read(const MailMessage& m, const std::vector<MailAttachment>& a) {
        const auto file = dir_.path() / ("m" + std::to_string(++count_) + ".eml");
        std::ofstream(file, std::ios::binary) << Compose(m, a);
        const nlohmann::json read = ReadMail(file);
        EXPECT_TRUE(read.is_object());
        if (!read.is_object()) return nlohmann::json::object();
        EXPECT_EQ(read["defects"], nlohmann::json::array()) << read.dump();
        EXPECT_LE(read["longest_header_line"].get<int>(), 998);
        EXPECT_EQ(read["bare_line_ends"], 0);
        return read;
    }
    TempDir dir_;
    int count_ = 0;
};

TEST_F(MailReader, TheReportsMessage) {
    const nlohmann::json r = Read(ReportMessage(), ReportAttachment());
    EXPECT_EQ(r["subject"], kSubject);
    EXPECT_EQ(r["from_addresses"],
              nlohmann::json::parse(R"([["Иванов Иван +7 900 000-00-00", "cto@example.org"]])"));
    EXPECT_EQ(r["transfer_encoding"], "7bit");
    ASSERT_EQ(r["parts"].size(), 2u);
    EXPECT_EQ(r["parts"][0]["text"], kBodyLine + "\r\n");
    EXPECT_EQ(r["parts"][0]["charset"], "windows-1251");
    EXPECT_EQ(r["parts"][1]["filename"], "Отчёт 0000000000000001.tst");
    EXPECT_EQ(r["parts"][1]["name"], kFileFallback);
    EXPECT_EQ(r["message_id"].get<std::string>().ends_with(".tavrel@example.org>"), true);
}

// Characters Windows-1251 lacks travel in UTF-8, in headers, the text and the file name.
TEST_F(MailReader, TextsBeyondWindows1251) {
    MailMessage m = ReportMessage();
    m.subject = "Заявка ✓ 检查 — " + std::string(60, 'z') + " ✓ конец";
    m.senderName = "Łukasz Żółć ✓";
    m.bodyLines = {"Отчет ✓", "второй ряд 😀"};
    std::vector<MailAttachment> a = ReportAttachment();
    a[0].fileName = "Отчёт ✓ " + std::string(80, 'n') + " 😀 очень длинное имя файла отчета.tst";
    const nlohmann::json r = Read(m, a);
    EXPECT_EQ(r["subject"], m.subject);
    EXPECT_EQ(r["from_addresses"][0][0], m.senderName);
    EXPECT_EQ(r["parts"][0]["charset"], "utf-8");
    EXPECT_EQ(r["parts"][0]["text"], "Отчет ✓\r\nвторой ряд 😀\r\n");
    EXPECT_EQ(r["parts"][1]["filename"], a[0].fileName);
    EXPECT_NE(r["parts"][1]["raw_disposition"].get<std::string>().find("filename*0*=utf-8''"),
              std::string::npos);
    // At most the header's name and one encoded word on a line.
    EXPECT_LE(r["longest_header_line"].get<int>(), 84) << r["raw_subject"];
}

TEST_F(MailReader, AsciiFileNameIsAPlainParameter) {
    std::vector<MailAttachment> a = ReportAttachment();
    a[0].fileName = "9999078900012345.tst";
    const nlohmann::json r = Read(ReportMessage(), a);
    EXPECT_EQ(r["parts"][1]["filename"], "9999078900012345.tst");
    EXPECT_EQ(r["parts"][1]["raw_disposition"],
              "attachment;\r\n\tfilename=\"9999078900012345.tst\"");
}

// Recipient lists as people type them: what the envelope gets, and what a reader sees in To.
TEST_F(MailReader, RecipientLists) {
    struct Case {
        std::string typed;
        std::vector<std::pair<std::string, std::string>> mailboxes;  // display name, address
    };
    const Case cases[] = {
        {"a@example.org", {{"", "a@example.org"}}},
        {"A <a@x.org>, b@y.org ,,", {{"A", "a@x.org"}, {"", "b@y.org"}}},
        {"\"Петров, П.П.\" <p@example.org>", {{"Петров, П.П.", "p@example.org"}}},
        {"\"Петров, П.П.\" <p@example.org>, Сидоров С.С. <s@example.org>",
         {{"Петров, П.П.", "p@example.org"}, {"Сидоров С.С.", "s@example.org"}}},
        {"\"Smith, John\" <j@x.org>", {{"Smith, John", "j@x.org"}}},
        {"\"say \\\"hi\\\"\" <q@x.org>", {{"say \"hi\"", "q@x.org"}}},
        {"a@x.org; b@y.org", {{"", "a@x.org"}, {"", "b@y.org"}}},
        {"Отдел сервиса: a@x.org, Иванов <b@x.org>;, c@y.org",
         {{"", "a@x.org"}, {"Иванов", "b@x.org"}, {"", "c@y.org"}}},
        {"a@x.org (рабочий), (личный) b@y.org", {{"", "a@x.org"}, {"", "b@y.org"}}},
        {"p@пример.рф", {{"", "p@xn--e1afmkfd.xn--p1ai"}}},
        {"Иван <ivan@ПРИМЕР.РФ>", {{"Иван", "ivan@xn--e1afmkfd.xn--p1ai"}}},
        {"\"john doe\"@x.org", {{"", "\"john doe\"@x.org"}}},
        {"x@[127.0.0.1]", {{"", "x@[127.0.0.1]"}}},
        {"Support <x@[IPv6:2001:db8::1]>", {{"Support", "x@[IPv6:2001:db8::1]"}}},
        {"ivan@x.org <ivan@x.org>", {{"ivan@x.org", "ivan@x.org"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<MailAddress> parsed;
        std::string problem;
        ASSERT_TRUE(ParseAddressList(c.typed, parsed, problem)) << problem;
        ASSERT_EQ(parsed.size(), c.mailboxes.size());
        nlohmann::json expected = nlohmann::json::array();
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(parsed[i].displayName, c.mailboxes[i].first);
            EXPECT_EQ(parsed[i].address, c.mailboxes[i].second);
            expected.push_back({c.mailboxes[i].first, c.mailboxes[i].second});
        }
        MailMessage m = ReportMessage();
        m.recipients = c.typed;
        EXPECT_EQ(Read(m, {})["to"], expected);
    }
}

TEST(MailCompose, RecipientListsThatAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "не указан ни один адрес"},
        {" , ;", "не указан ни один адрес"},
        {"nobody", "\"nobody\" — не адрес электронной почты"},
        {"a@", "не адрес"},
        {"@x.org", "не адрес"},
        {"a@@x.org", "не адрес"},
        {"a b@x.org", "не адрес"},
        {"Петров <p@x.org", "не адрес"},
        {"\"Петров <p@x.org>", "не закрыта кавычка"},
        {"a@x.org (комментарий", "не закрыта скобка"},
        {"иван@example.org", "не латиницей"},
        {"a@x..org", "неверное имя домена"},
        {"a@x.org\r\nBcc: e@evil.org", "управляющие символы"},
        {"ok@x.org, broken", "\"broken\""},
        {"x@[127.0.0.1", "не закрыта квадратная скобка"},
    };
    for (const auto& [typed, why] : cases) {
        std::vector<MailAddress> parsed = {{"kept", "kept@x.org"}};
        std::string problem;
        EXPECT_FALSE(ParseAddressList(typed, parsed, problem)) << typed;
        EXPECT_NE(problem.find(why), std::string::npos) << typed << ": " << problem;
        EXPECT_EQ(parsed.size(), 1u) << "untouched";
    }
}

}  // namespace
}  // namespace tavrel::documents
