// Routing by interface kind: kinds without a transport report 258 instead of success, and the
// adapter operations give the results of a link without the capability.
#include <gtest/gtest.h>

#include <memory>

#include "linkor/TLinkor.h"
#include "linkor/errors.h"

namespace {

std::unique_ptr<TLinkor> LinkOfKind(uchar kind) {
    FNOpts opts{};
    opts.IntfKind = kind;
    opts.ReadTimeout = 1;
    opts.WriteTimeout = 1;
    opts.BaudRate = 115200;
    return std::make_unique<TLinkor>(nullptr, &opts, 0);
}

TEST(Routing, KindsWithoutATransportReport258) {
    // Kind 3 routes to a serial link that it never creates, kind 55 only lists FTDI devices, and
    // unknown kinds have nothing to route to: none of them pretends to have exchanged.
    for (uchar kind : {0, 3, 55, 99}) {
        auto lnk = LinkOfKind(kind);
        if (kind != 55) {
            EXPECT_EQ(lnk->ErrorObj.GetErrCode(), 0) << int(kind);
        }
        lnk->CommandBegin(0x04, 0x30);
        lnk->CommandFinish();
        EXPECT_EQ(lnk->CommandExec(), 258) << int(kind);
        EXPECT_EQ(lnk->CommandSend(), 258) << int(kind);
        EXPECT_EQ(lnk->AnswRead(), 258) << int(kind);
        EXPECT_EQ(lnk->GetAnswerLen(), 0);
        EXPECT_FALSE(lnk->GetMistrelText().empty());
    }
}

TEST(Routing, AdapterOperationsWithoutTheCapability) {
    for (uchar kind : {0, 1, 3, 99}) {
        auto lnk = LinkOfKind(kind);
        uchar failed = 7;
        EXPECT_EQ(lnk->IsReady(failed), 1) << int(kind);
        EXPECT_EQ(failed, 7);
        EXPECT_EQ(lnk->SetPin1(true), 1);
        EXPECT_EQ(lnk->SelIntf(), 0);
        EXPECT_EQ(lnk->PowerON(), 0);
        EXPECT_EQ(lnk->PowerOFF(), 0);
        const uchar data[] = {1, 2};
        uchar out[8];
        EXPECT_EQ(ushort(lnk->MasterWrite(data)), 0xFFFF);
        EXPECT_EQ(ushort(lnk->MasterRead(out)), 0xFFFF);
        EXPECT_EQ(ushort(lnk->MasterStop()), 0xFFFF);
        EXPECT_EQ(lnk->ReadLPTByte(0), 0xFF);
        EXPECT_EQ(lnk->GetDSR(), kind == 1 ? 1 : 0);  // no port open: DSR not seen
        std::vector<std::string> list{"keep"};
        lnk->GetDevList(&list);
        EXPECT_EQ(list, std::vector<std::string>{"keep"});
    }
}

TEST(Routing, SerialOperationsOnlyForTheSerialKind) {
    auto serial = LinkOfKind(1);
    EXPECT_NE(serial->GetFNrs232(), nullptr);
    EXPECT_EQ(serial->OpenPort(), 257);  // no port named
    EXPECT_FALSE(serial->SetComParam(115200, 1, 1));
    EXPECT_EQ(serial->GetMistrel(), 259);

    for (uchar kind : {0, 3, 5, 21, 99}) {
        auto lnk = LinkOfKind(kind);
        EXPECT_EQ(lnk->GetFNrs232(), nullptr);
        EXPECT_EQ(lnk->GetId(), 0);
        EXPECT_EQ(lnk->OpenPort(), 0);
        EXPECT_FALSE(lnk->SetComParam(115200, 1, 1));
        if (kind != 21) {  // 21: the FTDI UART's own
            EXPECT_FALSE(lnk->SetCOMRate(9600));
        }
    }
}

TEST(Routing, SwitchingTheKindReroutesWithoutNewTransports) {
    FNOpts opts{};
    opts.IntfKind = 1;
    opts.PortNum = 4;
    opts.OpenPerExchange = 1;
    TLinkor lnk(nullptr, &opts, 0);
    EXPECT_EQ(lnk.GetId(), 4);
    lnk.SetActiveInterface(3);  // still the serial link
    EXPECT_EQ(lnk.GetId(), 4);
    EXPECT_EQ(lnk.GetFNrs232(), nullptr);
    lnk.SetActiveInterface(21);
    EXPECT_EQ(lnk.GetId(), 0);
    lnk.CommandBegin(0x04, 0x30);
    lnk.CommandFinish();
    EXPECT_EQ(lnk.CommandExec(), 258);
    lnk.SetActiveInterface(1);
    EXPECT_NE(lnk.GetFNrs232(), nullptr);
}

TEST(Routing, FtdiResetClearsTheErrorStateWithoutAnAdapter) {
    auto lnk = LinkOfKind(1);
    lnk->ErrorObj.ErrCode = 525;
    lnk->ErrorObj.ExCode = 3;
    lnk->FTDI_Reset();
    EXPECT_EQ(lnk->GetMistrel(), 0);
    EXPECT_EQ(lnk->GetMistrelEx(), 0);
}

TEST(Routing, ParentWindowReachesTheErrorObject) {
    auto lnk = LinkOfKind(0);
    int window = 0;
    lnk->SetParentWnd(&window);
    EXPECT_EQ(lnk->ErrorObj.GetParentWnd(), &window);
}

}  // namespace
