// The document windows as data: one row per window of the shared frame,
// naming where it departs from the frame (tables, buttons, settings keys,
// layout key and cost columns, print rules, line rules, key handling).
#pragma once

#include "core/WindowRegistry.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace business {

enum class UnauditHandler { Own, SharedWithAudit };
// Who may add lines: the operator (navigator, pickers), only the window's
// own routines, or nobody (not even before audit).
enum class LineInserts { Operator, RoutineOnly, Never };
enum class HistoryButton { None, Settlement, Amortisation };

struct DocumentKindInfo {
    QString kind;        // "RKD"; the tables are kind + "_ZB", "_MX", "_JS"
    QString caption;     // "采购入库单"
    QString windowClass; // "TFormCG_RKD"
    core::OpenMode mode = core::OpenMode::Child;
    QString menuRight;   // the menu item of the window ("CG_RKD")
    bool hasLines = true;
    bool goodsLines = true;     // lines carry SPBM (pictures, goods search, line check)
    bool hasSettlement = false; // kind + "_JS"
    bool firstEmptyLine = false; // a new bill starts with one empty line
    UnauditHandler unaudit = UnauditHandler::Own;
    bool voucherGuard = true;   // unaudit refused while PZH is set
    bool exportButton = true;
    bool printButton = true;     // kinds without a print format hide 打印
    bool layoutButton = true;
    bool voucherButton = true;
    HistoryButton history = HistoryButton::None;
    bool barcodeField = false;
    QString iniSection;         // empty: the kind keeps no remembered choices
    QStringList iniKeys;
    bool companyDataToPrint = false;
    QString layoutKey;          // grid-layout and hot-key window key; empty: no saved layout
    QString hotKeyKey;          // hot-key window key when it differs from the layout key
    QString costColumns;        // "[DJ][JE]"
    QString setupCostColumns;   // the layout dialog's list when it differs
    QString printAmountColumn;  // YJS, JE or ZJE; empty for kinds without an amount
    QString printTitle;         // the report title when it differs from the caption
    bool steppingConsumesKey = true; // 701/702 do not reach the focused control
    LineInserts lineInserts = LineInserts::Operator;
    bool navigatorInsert = true; // the navigator shows its insert button
    bool navigatorDelete = true;
    bool escCloses = false;      // Esc typed as a character closes (through the close question)
    QString printKind;          // the print format's kind when it differs from the tables' ("XSD_POS")
    QString auditWord = QStringLiteral("审核通过");   // the action words of messages ("落单" at the counter)
    QString unauditWord = QStringLiteral("取消审核");
    // Header columns that stay editable once audited; saving an audited
    // bill writes these alone ("ZZ", the order's 整单终止).
    QStringList liveColumns;
    // What a stale window is told when another window changed the bill
    // first; empty: the database layer's conflict text.
    QString conflictText;
    QString quantityColumn = QStringLiteral("SL");
    QString quantityCaption = QStringLiteral("数量");

    QString headerTable() const { return kind + QStringLiteral("_ZB"); }
    QString lineTable() const { return hasLines ? kind + QStringLiteral("_MX") : QString(); }
    QString settlementTable() const { return hasSettlement ? kind + QStringLiteral("_JS") : QString(); }
    QString windowCode() const; // class name without "TForm"
    QString printKindCode() const { return printKind.isEmpty() ? kind : printKind; }
    const QString &actionWord(bool audit) const { return audit ? auditWord : unauditWord; }
    QString hotKeyWindowKey() const { return hotKeyKey.isEmpty() ? (layoutKey.isEmpty() ? kind : layoutKey) : hotKeyKey; }
};

// Every document window built on the frame, in the order of the frame's table.
const std::vector<DocumentKindInfo> &documentKindInfos();
// By window class ("TFormCG_RKD"), window code ("CG_RKD") or kind (the
// kind's first window); null when unknown.
const DocumentKindInfo *documentKindInfo(const QString &windowClassOrCode);

} // namespace business
