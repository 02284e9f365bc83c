#pragma once
// TFrmRegVIP: the register of the VIP members (tVIP) with their discounts.
// The main window's member lookup is read again whenever the window is left.
#include "AncReg.h"

#include <array>

// The member captions of the book, each empty one replaced by its default
// ("电话", "手机", "QQ", "MSN", "电子邮件", "寄件地址").
std::array<QString, 6> VipAttrCaptions(const std::array<QString, 6> &fromBook);

class TFrmRegVIP : public TFrmAncReg {
public:
    explicit TFrmRegVIP(TBookState &book, QWidget *parent = nullptr);

    void EvtGrdMainOnColExit() override;
    void EvttdMainOnAfterInsert(Dataset &ds) override;
    void EvttdMainOnBeforePost(Dataset &ds) override;
    void EvtFormOnLeave() override;
};
