// A build without libxlsxwriter (TAVREL_XLSX=OFF): XLSX is refused in words, CSV still works.
#include "sheet_private.h"

namespace tavrel::sheets {

std::unique_ptr<Writer> OpenXlsxFile(const std::filesystem::path&, std::span<const Column>,
                                     const Options&, std::string& error) {
    error = "эта сборка Tavrel не записывает XLSX (собрана без libxlsxwriter): выгрузите в CSV";
    return nullptr;
}

}  // namespace tavrel::sheets
