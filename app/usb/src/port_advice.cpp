// The words for a port that does not open and for a drive that does not answer.
#include <cstdio>

#include "tavrel/port_check.h"

namespace tavrel::usb {

namespace {

// "minicom (pid 812), screen (pid 907)"
std::string Holders(std::span<const PortHolder> holders) {
    std::string text;
    for (const PortHolder& h : holders) {
        // The separator goes in before every holder but the first, so the list has no trailing
        // comma. An empty span gives an empty text, which is why callers test for holders before
        // they build a sentence around it.
        if (!text.empty()) text += ", ";
        // A holder without a name still shows its pid: "программа (pid 812)".
        text += (h.name.empty() ? std::string("программа") : h.name) + " (pid " +
                std::to_string(h.pid) + ")";
    }
    return text;
}

}  // namespace

// Picks the sentences by condition alone; the other fields only fill them in. Each string is one
// line for the user, and only the missing-group case gives two.
std::vector<std::string> DescribePortProblem(const PortCheck& c) {
    const std::string& d = c.device;
    switch (c.condition) {
        case PortCondition::Opens:
            // It failed a moment ago: someone had it then, or still shares it.
            if (!c.holders.empty())
                return {"Порт " + d + " открыт также: " + Holders(c.holders) + "."};
            return {"Порт " + d + " теперь открывается: повторите."};
        case PortCondition::Missing:
            return {"Порт " + d + " не найден: адаптер не подключен или у порта другое имя."};
        case PortCondition::NoHardware:
            return {"За именем " + d +
                    " нет порта (такого порта в компьютере нет): укажите порт "
                    "адаптера."};
        case PortCondition::NotSerial:
            return {d + " — не последовательный порт: укажите порт адаптера."};
        case PortCondition::Busy:
            // The Windows check sets Busy without filling in holders, so a busy COM port gets this
            // wording.
            if (c.holders.empty())
                return {"Порт " + d +
                        " занят другой программой (какой — система не сообщает: "
                        "возможно, ее запустил другой пользователь). Закройте ее и повторите."};
            return {"Порт " + d + " занят: его держит открытым " + Holders(c.holders) +
                    ". Закройте эту программу и повторите."};
        case PortCondition::Denied: {
            // The leading space belongs to the insert, so an unknown owner leaves no gap before
            // the colon.
            const std::string rights = c.owner.empty() ? "" : " (" + c.owner + ")";
            // Tested first because both later answers name the group.
            if (c.group.empty())
                return {"Нет прав на порт " + d + rights +
                        ": доступ к нему может открыть только администратор."};
            // Must precede the usermod advice, which would be useless to a user who is already a
            // member.
            if (c.groupNeedsNewLogin)
                return {"Нет прав на порт " + d + rights + ": пользователь уже в группе " +
                        c.group + ", но этот сеанс начат раньше: войдите в систему заново."};
            return {"Нет прав на порт " + d + rights + ": нужна группа " + c.group + ".",
                    "Добавьте пользователя в группу: sudo usermod -aG " + c.group +
                        " $USER, затем войдите в систему заново."};
        }
        case PortCondition::Failed:
            return {"Порт " + d + " не открывается: " + c.systemText + "."};
    }
    // Reached only by a value outside the cases above; the caller then gets no lines.
    return {};
}

std::vector<std::string> SilentDriveAdvice(const std::string& device,
                                           std::span<const PortHolder> holders) {
    std::vector<std::string> lines{
        "ФН не отвечает на порту " + device + ".",
        "Проверьте кабель, питание адаптера и то, что ФН вставлен в разъем адаптера до упора."};
    if (!holders.empty())
        lines.push_back("Порт открыт также: " + Holders(holders) +
                        " — такая программа может забирать ответы ФН; закройте ее.");
    return lines;
}

// Keeps the order of `ports` and skips those not on USB, so the result may be empty even when
// ports exist.
std::vector<std::string> UsbAdapterLines(std::span<const PortInfo> ports) {
    std::vector<std::string> lines;
    for (const PortInfo& p : ports) {
        if (!p.usb) continue;
        char ids[32];
        // Four padded hex digits each: 0x0403 and 0x6001 give "USB 0403:6001", 13 characters and a
        // NUL, well within the buffer.
        std::snprintf(ids, sizeof ids, "USB %04x:%04x", unsigned(p.vendor), unsigned(p.product));
        std::string line = p.path + " — ";
        // Name and serial bring their own commas, so a port lacking both reads "COM5 — USB
        // 0403:6001".
        if (!p.productName.empty()) line += p.productName + ", ";
        line += ids;
        if (!p.serial.empty()) line += ", серийный номер " + p.serial;
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tavrel::usb
