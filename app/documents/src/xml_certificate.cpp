// The XML certificate of application forms and test reports: check only.
#include <algorithm>
#include <string>

#include "quillet/codepage.h"
#include "quillet/dump.h"
#include "tavrel/documents/certificate.h"
#include "tavrel/documents/gost3411.h"

namespace tavrel::documents {
namespace {

constexpr const char* kCertificateElement = "Certificate";
constexpr std::int32_t kMaxCertificateBytes = 128;

std::string_view LocalName(const pugi::xml_node& node) {
    std::string_view name = node.name();
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// An element whose only child is a text or CDATA node.
bool IsTextOnly(const pugi::xml_node& node) {
    const pugi::xml_node child = node.first_child();
    return node.type() == pugi::node_element && child && child == node.last_child() &&
           (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata);
}

// The texts of the text-only elements under `root` in document order, in Windows-1251, without
// separators. Nodes without children and every `Certificate` are skipped. Walks without
// recursion, so a deeply nested file cannot exhaust the stack.
std::string CollectTexts(const pugi::xml_node& root) {
    std::string texts;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (LocalName(node) != kCertificateElement && node.first_child()) {
            if (IsTextOnly(node)) {
                texts += Utf8ToCp1251(node.first_child().value());
            } else if (node.type() == pugi::node_element) {
                node = node.first_child();
                continue;
            }
        }
        while (!node.next_sibling()) {
            node = node.parent();
            if (node == root) return texts;
        }
        node = node.next_sibling();
    }
    return texts;
}

}  // namespace

int CheckXmlCertificate(const pugi::xml_document& document, const CertificateConstant& constant) {
    pugi::xml_node root = document.child("FNTestingReport");
    if (!root) root = document.child("FNApplicationForm");
    if (!root) return 0;
    const pugi::xml_node element = root.child(kCertificateElement);
    if (!element || !IsTextOnly(element)) return 0;

    uchar stored[kMaxCertificateBytes];
    const std::int32_t count =
        StringToBuffer(stored, kMaxCertificateBytes, element.first_child().value());
    if (count != static_cast<std::int32_t>(GostDigest{}.size())) return 0;

    // The hash covers the first T bytes of constant + texts, T being the length of the texts, so
    // the last 32 bytes of text are outside it. Weak, but it is the format of the forms already
    // issued; changing it would reject every one of them.
    const std::string texts = CollectTexts(root);
    const std::size_t total = texts.size();
    Gost3411 hasher;
    const std::size_t fromConstant = std::min(total, constant.size());
    hasher.Update({constant.data(), fromConstant});
    hasher.Update({reinterpret_cast<const std::uint8_t*>(texts.data()), total - fromConstant});
    const GostDigest hash = hasher.Digest();
    return std::equal(hash.begin(), hash.end(), stored) ? 1 : 0;
}

}  // namespace tavrel::documents
