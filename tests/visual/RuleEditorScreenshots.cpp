// Shows each rule of a folder of rule files in a 600-px rule editor on a real X screen and writes
// RVPredicateEditor-<name>.png and <name>.out.plist ({"rule": what the editor reads back, "text": the rule
// text of that, "notices": how many change notices came while showing}) into the output folder, for a person
// to look at. A rule file is a rule dictionary; besides "predicate" it may hold "fields" (options added to the
// field list), "look" ("dark") and "enabled" (false: a disabled editor). A rule that does not come back as it
// was stored, or a notice while showing, is a failed check.
//   rule-editor-screenshots [--rules <folder>] [--fields <file>] <folder for the PNGs>

#include "Model/Tags/PredicateBuilder.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Platform/PropertyList.h"
#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Preferences/RVPredicateEditor.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstring>
#include <optional>

using Platform::Array;
using Platform::Dictionary;
using Platform::Value;

namespace {

constexpr int kEditorWidth = 600;
constexpr int kMargin = 16;

struct Arguments {
    QString rules = QStringLiteral(KAVO_RULES_FOLDER);
    QString fields; // empty: the program's
    QString output;
};

std::optional<Arguments> parse(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--rules") == 0 && hasValue)
            arguments.rules = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--fields") == 0 && hasValue)
            arguments.fields = QString::fromLocal8Bit(argv[++i]);
        else if (arguments.output.isEmpty() && argv[i][0] != '-')
            arguments.output = QString::fromLocal8Bit(argv[i]);
        else
            arguments.output.clear(), i = argc;
    }
    if (arguments.output.isEmpty()) {
        std::fprintf(stderr, "usage: %s [--rules <folder>] [--fields <file>] <folder for the PNGs>\n", argv[0]);
        return std::nullopt;
    }
    return arguments;
}

std::optional<Array> readFields(const QString& file)
{
    if (file.isEmpty())
        return RVAutoTagHelper::predicateOptionsForTag();
    std::string error;
    std::optional<Value> fields = Platform::readPropertyList(file.toStdString(), &error);
    if (!fields || !fields->isArray()) {
        std::fprintf(stderr, "%s: no field list: %s\n", qPrintable(file), error.c_str());
        return std::nullopt;
    }
    return fields->toArray();
}

class CountingDelegate : public RVPredicateEditorDelegate {
public:
    explicit CountingDelegate(Array fields) : _fields(std::move(fields)) {}
    std::optional<Array> optionsForPredicateEditor(RVPredicateEditor*) override { return _fields; }
    void onUpdatePredicateEditor(RVPredicateEditor*) override { ++notices; }
    int notices = 0;

private:
    Array _fields;
};

void shoot(const QString& ruleFile, const Array& defaultFields, const QString& folder)
{
    const QString name = QFileInfo(ruleFile).completeBaseName();
    const QString shot = "RVPredicateEditor-" + name;
    std::string error;
    const std::optional<Value> stored = Platform::readPropertyList(ruleFile.toStdString(), &error);
    if (!stored || !stored->isDictionary()) {
        Screenshots::fail(shot, QString::fromStdString("unreadable rule file: " + error));
        return;
    }
    Array fields = defaultFields;
    for (const Value& extra : (*stored)["fields"].toArray())
        fields.push_back(extra);
    const bool dark = (*stored)["look"] == Value("dark");
    qApp->setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());

    QWidget host;
    host.setWindowTitle(shot);
    host.setAutoFillBackground(true);
    CountingDelegate delegate(fields);
    auto* editor = new RVPredicateEditor(QRect(kMargin, kMargin, kEditorWidth, 24), &host);
    editor->setDelegate(&delegate);
    Value rule = *stored;
    editor->setPredicate(rule);
    editor->setEnabled((*stored)["enabled"] != Value(false));
    host.resize(editor->width() + 2 * kMargin, editor->height() + 2 * kMargin);
    host.move(40, 40);
    host.show();
    Screenshots::waitUntilShown(host, shot);
    host.raise();
    host.activateWindow();
    TestSupport::runLoopFor(std::chrono::milliseconds(150));
    const QImage image = Screenshots::grabFromScreen(*editor);
    Screenshots::save(image, folder, shot);
    // The first row's bottom line sets it apart from the empty middle of the row.
    if (image.pixelColor(kEditorWidth / 2, 23) == image.pixelColor(kEditorWidth / 2, 12))
        Screenshots::fail(shot, "no line under the first row");

    const std::optional<Value> read = editor->getPredicate();
    Dictionary out{{"notices", delegate.notices}};
    if (read) {
        out.emplace("rule", *read);
        if (std::optional<std::string> text = PredicateBuilder::predicateStringWithOptions(fields, *read))
            out.emplace("text", *text);
    }
    if (!Platform::writePropertyList((folder + "/" + name + ".out.plist").toStdString(), out))
        Screenshots::fail(shot, "could not write the out.plist");
    if (delegate.notices != 0)
        Screenshots::fail(shot, QString("%1 change notices while showing the rule").arg(delegate.notices));
    const Value& storedRows = (*stored)["predicate"]["predicateItems"];
    const Value readRows = read ? (*read)["predicate"]["predicateItems"] : Value();
    if (readRows != storedRows && !(storedRows.toArray().empty() && readRows.isAbsent()))
        Screenshots::fail(shot, "the rule read back differs from the stored one");
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments)
        return 2;
    Screenshots::ScratchHome home;
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);
    QDir().mkpath(arguments->output);
    const std::optional<Array> fields = readFields(arguments->fields);
    if (!fields)
        return 2;
    const QStringList rules = QDir(arguments->rules).entryList({"*.plist"}, QDir::Files, QDir::Name);
    if (rules.isEmpty())
        Screenshots::fail(arguments->rules, "no rule files");
    for (const QString& rule : rules)
        shoot(QDir(arguments->rules).filePath(rule), *fields, arguments->output);
    return Screenshots::exitStatus();
}
