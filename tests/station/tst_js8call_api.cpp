// The JS8Call API line reader against Qt's JSON reader, which the link used before it was std
// only: for every line, both must agree on whether it is a JSON object, on its type and value,
// and on whether its params._ID is the exchange's id.
#include "station/js8call_api.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTest>

using namespace tolvanic;

namespace {

// Too large for 32 bits, yet far below 2^53, so a JSON number held as a double still carries it
// exactly.
constexpr std::int64_t kId = 1700000000123;

// The default state, with object false, is what both readers return for a line that is not a JSON
// object.
struct Reading {
    bool object = false;
    QString type;
    QString value;
    bool hasId = false;
    // Defaulted, so a member added later joins the comparison by itself.
    bool operator==(const Reading &) const = default;
};

QString show(const Reading &r)
{
    return QStringLiteral("object %1 type '%2' value '%3' id %4").arg(r.object).arg(r.type, r.value).arg(r.hasId);
}

Reading byQt(const QByteArray &line, std::int64_t id)
{
    const QJsonDocument d = QJsonDocument::fromJson(line);
    if (!d.isObject())
        return {};
    const QJsonObject o = d.object();
    // A missing or mistyped params turns into an empty object, and its _ID into an undefined value
    // that is neither string nor number, so hasId ends up false without a check at each step.
    const QJsonValue idValue = o.value("params").toObject().value("_ID");
    // A string must match the id's decimal text. For a number, toInteger returns its default when
    // the value is not whole, and id + 1 as that default can never match: 1700000000123.5 is
    // refused, 1.700000000123e12 is accepted.
    const bool hasId = idValue.isString() ? idValue.toString() == QString::number(id)
                                          : idValue.isDouble() && idValue.toInteger(id + 1) == id;
    // toString gives an empty string for anything but a string, so a value of 5 or an object reads
    // as empty and the line still counts as an object.
    return {true, o.value("type").toString(), o.value("value").toString(), hasId};
}

Reading byStd(const QByteArray &line, std::int64_t id)
{
    const auto read = readJs8callLine(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    if (!read)
        return {};
    return {true, QString::fromStdString(read->type), QString::fromStdString(read->value), read->hasId(id)};
}

} // namespace

class TestJs8callApi : public QObject {
    Q_OBJECT
private slots:
    // Compared as exact text, because the order of the keys, the id as a bare number and the
    // closing line feed are all part of what is sent.
    void setGridRequest()
    {
        QCOMPARE(js8callSetGridRequest("JO22og", kId),
                 std::string("{\"type\":\"STATION.SET_GRID\",\"value\":\"JO22og\",\"params\":{\"_ID\":1700000000123}}\n"));
    }

    // Rows carry no expected result: Qt's reading of the same line is the expectation, so a new
    // case needs just a name and a line.
    void readsAsQtDoes_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Rows built with this text follow kId. Those with the id written out, as a float, with a
        // fraction or one lower, have to be changed by hand along with it.
        const QByteArray id = QByteArray::number(kId);
        const auto row = [](const char *name, const QByteArray &line) { QTest::newRow(name) << line; };
        row("the answer", "{\"params\":{\"_ID\":" + id + "},\"type\":\"STATION.GRID\",\"value\":\"JN47gj\"}");
        row("the answer, blanks and CR", " {\t\"type\" : \"STATION.GRID\" ,\"value\":\"JN47gj\",\"params\":{\"_ID\": " + id + "}}\r");
        row("id as a string", "{\"type\":\"STATION.GRID\",\"value\":\"JN47gj\",\"params\":{\"_ID\":\"" + id + "\"}}");
        row("id as a float", "{\"type\":\"STATION.GRID\",\"value\":\"X\",\"params\":{\"_ID\":1.700000000123e12}}");
        row("id with a fraction", "{\"type\":\"STATION.GRID\",\"value\":\"X\",\"params\":{\"_ID\":1700000000123.5}}");
        // One below kId, so a reader that lost digits on the way through a coarser number type
        // would take it for a match.
        row("another id", "{\"type\":\"STATION.GRID\",\"value\":\"X\",\"params\":{\"_ID\":1700000000122}}");
        row("event id -1", "{\"params\":{\"DIAL\":7078000,\"FREQ\":7079500,\"OFFSET\":1500,\"_ID\":-1},\"type\":\"RIG.FREQ\",\"value\":\"\"}");
        row("id null", "{\"type\":\"STATION.GRID\",\"value\":\"X\",\"params\":{\"_ID\":null}}");
        row("id true", "{\"type\":\"STATION.GRID\",\"value\":\"X\",\"params\":{\"_ID\":true}}");
        row("id in an array", "{\"type\":\"STATION.GRID\",\"value\":\"X\",\"params\":{\"_ID\":[" + id + "]}}");
        row("id outside params", "{\"type\":\"STATION.GRID\",\"value\":\"X\",\"_ID\":" + id + "}");
        row("params not an object", "{\"type\":\"STATION.GRID\",\"value\":\"X\",\"params\":[{\"_ID\":" + id + "}]}");
        // Only an _ID directly inside params counts, not one found further down.
        row("id nested deeper", "{\"type\":\"STATION.GRID\",\"value\":\"X\",\"params\":{\"a\":{\"_ID\":" + id + "}}}");
        row("connections full", "{\"params\":{\"_ID\":\"298126548013\"},\"type\":\"API.ERROR\",\"value\":\"Connections Full\"}");
        row("value a number", "{\"type\":\"STATION.GRID\",\"value\":5}");
        row("value an object", "{\"type\":\"STATION.GRID\",\"value\":{\"a\":\"b\"}}");
        row("escapes", "{\"type\":\"STATION.\\u0047RID\",\"value\":\"J\\\"N\\\\4\\/7\\n\\u00e9\\ud83d\\ude00\"}");
        row("bad escape", "{\"type\":\"STATION.GRID\",\"value\":\"\\x\"}");
        // The C++ escape puts a real tab byte into the JSON text, unlike the row above, where the
        // backslash itself reaches the reader.
        row("control byte in a text", "{\"type\":\"STATION.GRID\",\"value\":\"a\tb\"}");
        row("empty object", "{}");
        row("empty line", "");
        row("an array", "[1,2]");
        row("a string", "\"STATION.GRID\"");
        row("cut short", "{\"type\":\"STATION.GRID\",\"value\":\"JN47");
        row("trailing comma", "{\"type\":\"STATION.GRID\",}");
        row("text after the object", "{\"type\":\"STATION.GRID\"} x");
        row("two objects", "{\"type\":\"A\"}{\"type\":\"B\"}");
        row("missing colon", "{\"type\" \"STATION.GRID\"}");
        row("leading zero", "{\"type\":\"A\",\"n\":01}");
        row("bare minus", "{\"type\":\"A\",\"n\":-}");
        row("exponent without digits", "{\"type\":\"A\",\"n\":1e}");
        // Beyond the range of a double, so the reader meets an overflow while converting the id.
        row("huge number", "{\"type\":\"A\",\"params\":{\"_ID\":1e400}}");
        row("literals", "{\"type\":\"A\",\"a\":true,\"b\":false,\"c\":null,\"d\":[],\"e\":{}}");
        row("misspelt literal", "{\"type\":\"A\",\"a\":nul}");
        row("single quotes", "{'type':'A'}");
        row("duplicate type, last wins", "{\"type\":\"A\",\"type\":\"STATION.GRID\"}");
        // The type comes after 40 nested arrays, so it is found only if the reader leaves the
        // nesting at the right bracket.
        row("deep nesting", "{\"a\":" + QByteArray(40, '[') + QByteArray(40, ']') + ",\"type\":\"A\"}");
    }
    void readsAsQtDoes()
    {
        QFETCH(QByteArray, line);
        const Reading qt = byQt(line, kId);
        const Reading ours = byStd(line, kId);
        // Both readings go into the message, since a bare mismatch would not tell which member
        // differs.
        QVERIFY2(ours == qt, qPrintable(QStringLiteral("ours: %1\nQt's: %2").arg(show(ours), show(qt))));
    }
};

QTEST_GUILESS_MAIN(TestJs8callApi)
#include "tst_js8call_api.moc"
