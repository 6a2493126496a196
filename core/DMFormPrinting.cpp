// The data module's print routines: thin entries over PrintFormats,
// PrintVariables and DataPrinting.
#include "DMForm.h"

#include "DataPrinting.h"
#include "PrintVariables.h"

QString TFormDM::GetPrintVariable(const report::DataSource &header, const report::DataSource &lines, int lineRow,
                                  const QString &name, double amount, const QString &extra)
{
    // The resolver is built afresh for each variable and gets the module itself, so it can reach
    // the login, options and connection as well as the two sources.
    core::PrintVariables v(*this, header, lines, amount, extra);
    // A name that yields no value prints the word "empty". A variable that is known but blank is
    // different: its optional holds an empty string, which is returned unchanged.
    return v.value(name, lineRow).value_or(QStringLiteral("empty"));
}

core::PrintFormatFile TFormDM::GetBillPrintFile(const QString &kind)
{
    return core::GetBillPrintFile(*this, kind);
}

core::PrintFormatFile TFormDM::LoadReportPrintFile(const QString &code, report::Template *into)
{
    return core::LoadReportPrintFile(*this, code, into);
}

void TFormDM::EditPrintFormats(QWidget *parent, const QString &group, const QString &code)
{
    // The group arrives as text and is converted by formatGroup first, because the editor takes
    // the converted form.
    core::EditPrintFormats(*this, parent, core::formatGroup(group), code);
}

void TFormDM::PrintDataSet(QWidget *parent, const QString &title, const QString &pageHeader, const QString &pageFooter,
                           int headerAlign, int titleAlign, bool landscape, int paperCode, const report::DataSource &data)
{
    core::PrintDataSet(parent, title, pageHeader, pageFooter, headerAlign, titleAlign, landscape, paperCode, data);
}

bool TFormDM::ExportToExcel(QWidget *parent, const report::DataSource &data, const QString &title, const QString &fontName,
                            double fontSize)
{
    return core::ExportToExcel(parent, data, title, fontName, fontSize);
}

void TFormDM::SetBillSummary(const QString &kind, db::Dataset &header, const QString &extra)
{
    // The header is passed as a modifiable dataset, unlike the read-only sources of the print
    // routines above.
    core::SetBillSummary(MainConnection, kind, header, extra);
}

bool TFormDM::LacksCompanyData(QWidget *parent)
{
    return core::LacksCompanyData(*this, parent);
}
