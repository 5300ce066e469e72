// The MIME message of a mailed report, composed without any network.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tavrel/documents/base64.h"
#include "tavrel/documents/mail.h"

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
const std::string kFileWord = "=?windows-1251?B?zvL3uPIgMDAwMDAwMDAwMDAwMDAwMS50c3Q=?=";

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
                                " <cto@example.org>\r\n"));
    EXPECT_TRUE(Contains(m, "\r\nTo: fn-tests@example.org\r\n"));
    EXPECT_TRUE(Contains(m, "\r\nMIME-Version: 1.0\r\n"));
    EXPECT_TRUE(Contains(m, "\r\nContent-Type: multipart/mixed; charset=windows-1251;\r\n"));

    // Preamble: the body text as an encoded word, right after the header.
    const auto headerEnd = m.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_EQ(m.substr(headerEnd + 4, kBodyWord.size() + 2), kBodyWord + "\r\n");

    EXPECT_TRUE(Contains(m,
                         "Content-Type: text/plain; charset=windows-1251\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\n"
                         "zvL35fIg7iDv8OXk4uDw6PLl6/zt7uwg8uXx8ujw7uLg7ejoINTNOg0K\r\n"));
    EXPECT_TRUE(Contains(m, "Content-Type: application/octet-stream;\r\n\tname=\"" + kFileWord +
                                "\"\r\nContent-Transfer-Encoding: base64\r\n"
                                "Content-Disposition: attachment;\r\n\tfilename=\"" +
                                kFileWord + "\"\r\n\r\nAAECAwQFBgcI"));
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
    msg.senderName = std::string(100, 'N');
    msg.recipients =
        "recipient-1@example.org, recipient-2@example.org, recipient-3@example.org, "
        "recipient-4@example.org";
    const std::string m = Compose(msg, {});
    EXPECT_TRUE(Contains(m, "From: =?windows-1251?B?Tk5O"));
    EXPECT_TRUE(Contains(m, "?=\r\n =?windows-1251?B?Tk5O"));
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

TEST(MailCompose, RecipientAddresses) {
    EXPECT_EQ(RecipientAddresses("A <a@x.org>, b@y.org ,,"),
              (std::vector<std::string>{"a@x.org", "b@y.org"}));
    EXPECT_TRUE(RecipientAddresses(" , ").empty());
}

}  // namespace
}  // namespace tavrel::documents
