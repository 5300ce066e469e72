// tavrel-cli view FILE [--pdf OUT] [--template T]: a test report as protocol text with its header,
// an application form as its values, optionally printed into a PDF through the form template.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "commands.h"
#include "console.h"
#include "form_pdf.h"
#include "quillet/data_files.h"
#include "quillet/messages.h"
#include "tavrel/documents/viewer.h"
#include "tavrel/settings.h"
#include "tavrel/summary_block.h"

namespace tavrel::cli {
namespace {

namespace doc = tavrel::documents;

// Multi-line values continue indented under their name.
void PrintValue(const doc::FormValue& v) {
    std::string text;
    for (std::size_t i = 0; i < v.text.size(); ++i) {
        const char c = v.text[i];
        if (c == '\n' || c == '\r') {
            if (i + 1 < v.text.size() && (v.text[i + 1] == '\n' || v.text[i + 1] == '\r') &&
                v.text[i + 1] != c) {
                ++i;
            }
            text += "\n    ";
        } else {
            text += c;
        }
    }
    std::printf("%s: %s\n", v.object.c_str(), text.c_str());
}

int PrintForm(const pugi::xml_document& form, const std::string& programFolder,
              const std::string& pdf, std::string templateFile) {
    std::vector<doc::FormValue> values;
    std::string error;
    if (!doc::ApplicationFormValues(form, values, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kFailure;
    }
    for (const auto& v : values) PrintValue(v);
    if (pdf.empty()) return kOk;

    if (templateFile.empty()) {
        const auto found = quillet::FindDataFile(doc::kFormTemplateFile, {programFolder});
        templateFile = found ? found->string() : programFolder + "/" + doc::kFormTemplateFile;
    }
    std::error_code ec;
    if (!std::filesystem::exists(templateFile, ec)) {
        std::fprintf(stderr,
                     "Не найден файл шаблона отчета. Укажите место расположения файла "
                     "(--template): %s\n",
                     templateFile.c_str());
        return kFailure;
    }
    doc::FormTemplate tmpl;
    if (!tmpl.Load(templateFile, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kFailure;
    }
    doc::FillTemplate(tmpl, values);
    if (!DrawFormPdf(tmpl, pdf, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kFailure;
    }
    return kOk;
}

int RunView(std::span<char*> args) {
    std::string file, pdf, templateFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if ((a == "--pdf" || a == "--template") && i + 1 < args.size()) {
            (a == "--pdf" ? pdf : templateFile) = args[++i];
        } else if (!a.starts_with("--") && file.empty()) {
            file = args[i];
        } else {
            return UsageError(kViewCommand, "unexpected argument '%s'", args[i]);
        }
    }
    if (file.empty()) return UsageError(kViewCommand, "give a file");
    const std::string programFolder = quillet::ProgramFolder().string();

    VectorLineSink memo;
    doc::ViewOutcome outcome;
    doc::OpenViewedFile(file, programFolder, LoadOptions().CertConst, memo, outcome);
    for (const auto& line : memo.lines) std::printf("%s\n", line.c_str());
    switch (outcome.status) {
        case doc::ViewStatus::ReportShown:
            // The protocol's codes in words, and the verdict, as after the test.
            std::printf("\n");
            for (const std::string& line :
                 SummaryBlock(outcome.summary, UseTerminalColour(IsTerminal(stdout),
                                                                  std::getenv("NO_COLOR"))))
                std::printf("%s\n", line.c_str());
            return kOk;
        case doc::ViewStatus::FormReady:
            return PrintForm(outcome.form, programFolder, pdf, templateFile);
        case doc::ViewStatus::Ignored:
            std::fprintf(stderr, "%s",
                         quillet::Tr("tavrel-cli view: only *.tst and *.faf files are shown\n"));
            return kFailure;
        case doc::ViewStatus::Error:
            break;
    }
    std::fprintf(stderr, "%s\n", outcome.message.c_str());
    return kFailure;
}

}  // namespace

const Command kViewCommand{
    "view", "FILE [--pdf OUT] [--template T.fr3]",
    N_(".tst: protocol text with header; .faf: form values, --pdf prints the form"),
    N_("Opens a test report (*.tst) or an application form (*.faf) after checking its\n"
       "certificate. A report prints as protocol text with its header; a form prints\n"
       "its values, and with --pdf the printed form goes into OUT (template: T.fr3, or\n"
       "TavrelRep.fr3 of the data files).\n"),
    RunView};

}  // namespace tavrel::cli
