/*
 * Shows local HTML pages in a text browser and turns clicks on them into menu commands. The
 * browser does not follow links itself, so a click arrives at WebBrowser1BeforeNavigate2, which
 * either loads another page or sends the address through navigatorCode and navigatorCommand to the
 * m_run callback. loadPage reads the file, fills in one extra link and records the path in m_page,
 * against which later relative links are resolved. ExtractNavigatorPages works apart from the
 * widget and copies the pages from the program's resources to a folder on disk.
 */
#include "NavigatorForm.h"

#include "DMForm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace core {

namespace {
const QHash<int, QString> &commands()
{
    // Built on the first call and shared afterwards. Different codes may run the same command
    // (2203 and 4101 both give JS_SKD), so a command cannot be turned back into one code.
    static const QHash<int, QString> t = [] {
        const std::pair<int, const char *> rows[] = {
            {1101, "CG_DHD"},     {1102, "CG_RKD"},      {1201, "CG_THD"},      {1203, "JS_FKD"},      {1801, "CG_DD_HZB"},
            {1802, "CG_DD_MXB"},  {1803, "CG_KD_HZB"},   {1804, "CG_KD_MXB"},   {1805, "CG_JJFX"},     {1806, "CX_LSZ_CG"},
            {2101, "XS_DHD"},     {2102, "XS_XSD"},      {2201, "XS_THD"},      {2203, "JS_SKD"},      {2801, "XS_DD_HZB"},
            {2802, "XS_DD_MXB"},  {2803, "XS_KD_HZB"},   {2804, "XS_KD_MXB"},   {2805, "XS_KD_RBB"},   {2806, "XS_SK_MXB"},
            {2807, "XS_TC"},      {2808, "CX_LSZ_XS"},   {3101, "KC_DBD"},      {3102, "KC_BSD"},      {3103, "KC_BYD"},
            {3201, "KC_TZD"},     {3202, "KC_CLD"},      {3203, "KC_PDD"},      {3801, "KC_KCBJ"},     {3802, "KC_THQBJ"},
            {3803, "KC_ZJBDB"},   {3804, "KC_TZ"},       {3805, "KC_DBMXB"},    {4101, "JS_SKD"},      {4102, "JS_FKD"},
            {4103, "JS_HXD"},     {4801, "JS_SFKHZB"},   {4802, "JS_SFKMXB"},   {4803, "JS_SFKFXB"},   {4804, "JS_YSYFKMXB"},
            {4805, "JS_YSYFKFXB"}, {5101, "JS_SRD"},     {5102, "JS_ZCD"},      {5103, "JS_ZZD"},      {5201, "JS_FSD"},
            {5202, "JS_TXD"},     {6101, "ZW_MakeJzpz"}, {6102, "ZW_JZPZ"},     {6103, "ZW_JZ"},       {6801, "ZW_PZCX"},
            {6802, "ZW_ZZ"},      {6803, "ZW_MXZ"},      {6804, "ZW_KMYEB"},    {6805, "ZW_KMSSPHB"},  {6806, "ZW_LRB"},
            {6807, "ZW_ZCFZB"},   {7101, "FZ_XS"},       {7102, "FZ_JB"},       {7103, "FZ_TH"},       {7201, "FZ_HY"},
            {7202, "FZ_GZ"},      {7203, "FA_List"},     {8101, "XT_Option"},   {8102, "XT_ChangeZT"}, {8103, "XT_UpdateDB"},
            {8201, "XT_DJGS"},    {8202, "XT_InOut"},    {8203, "XT_JK"},       {8301, "XT_QX"},       {8302, "XT_ChangePass"},
            {8303, "XT_ReLogin"}, {9101, "ZL_BM"},       {9102, "ZL_YG"},       {9201, "ZL_DWLB"},     {9202, "ZL_WLDW"},
            {9301, "ZL_SPLB"},    {9302, "ZL_SPZL"},     {9401, "ZL_KM"},       {9402, "ZL_JSFS"},     {9901, "CX_FindDJ"},
            {9902, "KC_KCCX"},    {9903, "KC_KCFX"},     {9999, "FZ_SendSMS"},
        };
        QHash<int, QString> h;
        for (const auto &r : rows)
            h.insert(r.first, QString::fromLatin1(r.second));
        return h;
    }();
    return t;
}
} // namespace

QString navigatorCommand(int code)
{
    return commands().value(code);
}

int navigatorCode(const QString &address)
{
    bool ok = false;
    // "ShowForm9999" gives 9999, while "ShowForm12" leaves "rm12", which is no number and gives 0,
    // a code the table does not hold.
    const int code = address.right(4).toInt(&ok);
    return ok ? code : 0;
}

namespace {
bool sameContents(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    // Sizes are compared first, so files of different length are not read. A file that cannot be
    // opened counts as different, which makes the caller try to replace it.
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fa.size() == fb.size() && fa.readAll() == fb.readAll();
}
} // namespace

QString ExtractNavigatorPages(const QString &folder, bool overwrite)
{
    const QString root = QStringLiteral(":/ravelo/Navigator");
    // Holds one path only: a later failure overwrites an earlier one, and the loop carries on with
    // the remaining pages either way.
    QString failed;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        // Dropping the root and the slash after it leaves the path below the root, so subfolders
        // are kept under the target folder.
        const QString to = QDir(folder).filePath(from.mid(root.size() + 1));
        const QFileInfo there(to);
        // exists() follows a link and is false when its target is gone, so links are tested
        // separately. With overwrite a link is replaced by a real file, even if its target has the
        // same contents.
        if (there.exists() || there.isSymLink()) {
            // A page already as carried is left untouched, so a second run changes nothing.
            if (!overwrite || (there.isFile() && !there.isSymLink() && sameContents(from, to)))
                continue;
            // QFile::copy refuses to write over an existing file, so the old one has to go first.
            if (!QFile::remove(to)) {
                failed = to;
                continue;
            }
        }
        // The result is not looked at here, since a folder that could not be made shows up as a
        // failed copy.
        QDir().mkpath(there.path());
        // Files copied out of Qt resources arrive read-only; the owner's write right is added so
        // that they can be edited or replaced later.
        if (QFile::copy(from, to))
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        else
            failed = to;
    }
    return failed;
}

} // namespace core

TFormNavigator::TFormNavigator(std::function<void(const QString &)> run, QWidget *parent)
    : QWidget(parent), m_run(std::move(run))
{
    setObjectName(QStringLiteral("FormNavigator"));
    setWindowTitle(QStringLiteral("导航窗口"));
    setToolTip(QStringLiteral("导航窗"));
    // Closing the window deletes it, so a pointer kept elsewhere is no longer valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    m_browser->setOpenLinks(false);
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    lay->addWidget(m_browser);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &TFormNavigator::WebBrowser1BeforeNavigate2);
    loadPage(DM().programPath(QStringLiteral("Navigator/index.htm")));
}

void TFormNavigator::WebBrowser1BeforeNavigate2(const QUrl &url)
{
    const QString address = url.toString();
    // Tested before the file case because "ShowForm9999" is itself a relative address and would
    // otherwise be loaded as a page.
    if (!address.contains(QLatin1String("ShowForm"))) {
        // A relative link starts from the folder of the current page: from Navigator/index.htm,
        // "a/b.htm" loads Navigator/a/b.htm. Other addresses, such as web ones, do nothing.
        if (url.isRelative() || url.isLocalFile())
            loadPage(url.isLocalFile() ? url.toLocalFile() : QFileInfo(m_page).dir().filePath(url.path()));
        return;
    }
    // Codes not in the table are swallowed.
    const QString command = core::navigatorCommand(core::navigatorCode(address));
    if (!command.isEmpty() && m_run)
        m_run(command);
}

void TFormNavigator::loadPage(const QString &file)
{
    // Set even when the file cannot be read; html then stays empty and the browser shows a blank
    // page.
    m_page = file;
    QFile f(file);
    QString html;
    if (f.open(QIODevice::ReadOnly))
        html = QString::fromUtf8(f.readAll());
    // The bulk-SMS link goes into the page's empty "onlineWaitor" element
    // each time a page loads, replacing what it held.
    QString sms = QStringLiteral("<table width=\"100%\"><tr><td class=\"TD_Help_List\"><a href=\"ShowForm9999\">&lt;&lt;短信群发&gt;&gt;</a></td></tr></table>");
    sms.replace(QLatin1Char('"'), QLatin1Char('\''));
    // The groups are the opening tag, the contents and the closing tag. The contents end at the
    // first closing div tag, so the element must not hold a div of its own.
    static const QRegularExpression slot(QStringLiteral("(<div[^>]*id=[\"']onlineWaitor[\"'][^>]*>)(.*?)(</div>)"),
                                         QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    // The outer groups put the tags back around the new link. A page without the element stays as
    // it is. The inserted text must hold no backslash and digit, which would be read as a group
    // reference.
    html.replace(slot, QStringLiteral("\\1") + sms + QStringLiteral("\\3"));
    // Text set from a string has no location of its own, so the page's folder is given before
    // setHtml for pictures and styles named relative to it.
    m_browser->setSearchPaths({QFileInfo(file).path()});
    m_browser->document()->setMetaInformation(QTextDocument::DocumentUrl, QUrl::fromLocalFile(file).toString());
    m_browser->setHtml(html);
}
