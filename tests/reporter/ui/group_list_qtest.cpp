/*
 * Drives TListViewItems on a real QTreeWidget, adding group headings, plain rows and separators in
 * order, then checking what the control shows, how nesting indents rows, how clicks and ToggleAt
 * fold groups, what gets painted, and how the call stack page sends a source jump record over a
 * local datagram socket. RowAt takes an index over every added row, while control indices count
 * only the items the tree holds now. Shown maps one to the other through RowOfControlItem, so its
 * result reflects folding.
 */
#include "reporter/ui/group_list.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "reporter/ui/detailed_pages.h"
#include "reporter/ui/dialog_fonts.h"
#include "reporter/ui/dialog_test_support.h"
#include "reporter/ui/source_jump.h"

namespace rudevudid::ui {

class GroupListTest : public QObject {
    Q_OBJECT

    struct Fixture {
        QTreeWidget list;
        TListViewItems* rows;
        Fixture() {
            list.setColumnCount(3);
            rows = new TListViewItems(&list, {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight});
            // The list is sized and shown so that visualItemRect gives real positions for the
            // clicks and grabs below.
            list.resize(500, 300);
            list.show();
        }
        // A heading row, with empty columns and the group flag set.
        void Group(const QString& heading, int code = 0) {
            rows->AddRow({}, heading, true, code, -1);
        }
        // A plain row with text in its first column and fixed second and third columns.
        void Row(const QString& text) { rows->AddRow({text, "b", "c"}, {}, false, 0, 3); }
        // A row with neither columns nor heading and the group flag clear; RowAt reports it as
        // empty, and it ends any nesting of groups.
        void Separator() { rows->AddRow({}, {}, false, 0, -1); }
        // The rows in the control, by their first column or heading.
        QStringList Shown() const {
            QStringList shown;
            for (int i = 0; i < list.topLevelItemCount(); ++i) {
                // Control index i goes through RowOfControlItem to the full row index, so folded
                // rows are skipped; value(0) gives an empty string for a separator, which has no
                // columns.
                const TListViewItemRec& row = rows->RowAt(rows->RowOfControlItem(i));
                shown << (row.group ? row.heading : row.columns.value(0).trimmed());
            }
            return shown;
        }
        // A point in viewport coordinates, offset from the top-left corner of the given control
        // row, for mouse events.
        QPoint InRow(int controlIndex, QPoint offset) const {
            return list.visualItemRect(list.topLevelItem(controlIndex)).topLeft() + offset;
        }
    };

  private slots:
    // A separator between two thread groups keeps them at the same level. Row 3 is empty and links
    // back to row 2 through previous, the next heading at row 4 has no previous row (-1), and the
    // heading row spans all columns.
    void threadsMakeGroupsAndSeparators() {
        Fixture f;
        f.Group("Exception Thread: ID=1", 3);
        f.Row("a1");
        f.Row("a2");
        f.Separator();
        f.Group("Running Thread: ID=2", 1);
        f.Row("b1");
        QCOMPARE(f.Shown(), (QStringList{"Exception Thread: ID=1", "a1", "a2", "",
                                         "Running Thread: ID=2", "b1"}));
        QVERIFY(f.rows->RowAt(0).group);
        QVERIFY(f.rows->RowAt(3).empty);
        QCOMPARE(f.rows->RowAt(3).previous, 2);
        QCOMPARE(f.rows->RowAt(4).previous, -1);
        QVERIFY(!f.rows->RowAt(1).indent);
        QVERIFY(f.list.topLevelItem(0)->isFirstColumnSpanned());
    }

    // A heading that follows rows with no separator opens a nested group. Its rows get leading
    // spaces whose width in the list font is at least 14 pixels and equals IndentStep, and they
    // keep their trimmed text. A separator closes the nesting, so row 6 under next is flush again.
    void rowsOfNestedGroupsAreIndented() {
        Fixture f;
        f.Group("outer");
        f.Row("a1");
        f.Group("inner");
        f.Row("b1");
        QVERIFY(!f.rows->RowAt(1).indent);
        QVERIFY(f.rows->RowAt(3).indent);
        const QString column = f.rows->RowAt(3).columns[0];
        QVERIFY(column.startsWith(' '));
        QCOMPARE(column.trimmed(), QString("b1"));
        QVERIFY(QFontMetrics(f.list.font()).horizontalAdvance(column.left(column.indexOf('b'))) >=
                14);
        QCOMPARE(f.rows->IndentStep(),
                 QFontMetrics(f.list.font()).horizontalAdvance(column.left(column.indexOf('b'))));
        f.Separator();
        f.Group("next");
        f.Row("c1");
        QVERIFY(!f.rows->RowAt(6).indent);
    }

    // Click positions along a heading row at y = 7: only x = 7 lands on the fold sign, while 1 is
    // left of it and 40 is on the heading text.
    void aClickFoldsOnlyOnTheSign_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("folds");
        QTest::newRow("left of the sign") << 1 << false;
        QTest::newRow("on the sign") << 7 << true;
        QTest::newRow("on the heading") << 40 << false;
    }

    // A fold leaves only the heading shown (1 row instead of 3), clears expanded on the heading
    // and clears visible on its rows.
    void aClickFoldsOnlyOnTheSign() {
        QFETCH(int, x);
        QFETCH(bool, folds);
        Fixture f;
        f.Group("thread");
        f.Row("a1");
        f.Row("a2");
        QTest::mouseClick(f.list.viewport(), Qt::LeftButton, {}, f.InRow(0, {x, 7}));
        QCOMPARE(f.Shown().size(), folds ? 1 : 3);
        QCOMPARE(f.rows->RowAt(0).expanded, !folds);
        QCOMPARE(f.rows->RowAt(1).visible, !folds);
    }

    // A double click anywhere on the heading emits RowActivated with row 0. The group is still
    // open afterwards, since the next ToggleAt folds it. Folding hides a1 but not the separator,
    // and ToggleAt returns false for row 1, which is not a heading.
    void activationFoldsAnywhere() {
        Fixture f;
        f.Group("thread");
        f.Row("a1");
        f.Separator();
        f.Group("other");
        QSignalSpy activated(f.rows, &TListViewItems::RowActivated);
        QTest::mouseDClick(f.list.viewport(), Qt::LeftButton, {}, f.InRow(0, {60, 5}));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated[0][0].toInt(), 0);
        QVERIFY(f.rows->ToggleAt(0, {}, false));
        QCOMPARE(f.Shown(), (QStringList{"thread", "", "other"}));
        QVERIFY(f.rows->ToggleAt(0, {}, false));
        QCOMPARE(f.Shown(), (QStringList{"thread", "a1", "", "other"}));
        QVERIFY(!f.rows->ToggleAt(1, {}, false));
    }

    // Folding the outer group hides the inner heading along with its rows. Unfolding it again
    // brings back the inner heading but keeps b1 and b2 hidden, because the inner group stays
    // collapsed.
    void unfoldingStopsAtACollapsedNestedGroup() {
        Fixture f;
        f.Group("outer");
        f.Row("a1");
        f.Group("inner");
        f.Row("b1");
        f.Row("b2");
        f.Separator();
        f.Group("next");
        QVERIFY(f.rows->ToggleAt(2, {}, false));
        QCOMPARE(f.Shown(), (QStringList{"outer", "a1", "inner", "", "next"}));
        QVERIFY(f.rows->ToggleAt(0, {}, false));
        QCOMPARE(f.Shown(), (QStringList{"outer", "", "next"}));
        QVERIFY(f.rows->ToggleAt(0, {}, false));
        QCOMPARE(f.Shown(), (QStringList{"outer", "a1", "inner", "", "next"}));
        // A nested group's sign lies one indent step to the right.
        const int s = f.rows->IndentStep();
        // At x = 7 the click misses the nested sign and nothing changes; at IndentStep + 7 it
        // unfolds the inner group.
        QTest::mouseClick(f.list.viewport(), Qt::LeftButton, {}, f.InRow(2, {7, 7}));
        QCOMPARE(f.Shown().size(), 5);
        QTest::mouseClick(f.list.viewport(), Qt::LeftButton, {}, f.InRow(2, {s + 7, 7}));
        QCOMPARE(f.Shown(), (QStringList{"outer", "a1", "inner", "b1", "b2", "", "next"}));
    }

    // Grabs the viewport and samples pixels 10 pixels into the third column, with the first two
    // columns set to 120 pixels so that position is fixed. The bottom lines of the heading and of
    // the row, the row interior, the current row's fill 20 pixels further right, and its frame
    // each have a fixed colour.
    void rowsAreDrawnInEveryColumn() {
        Fixture f;
        f.Group("Exception Thread", 3);
        f.Row("a1");
        f.Row("a2");
        f.list.header()->resizeSection(0, 120);
        f.list.header()->resizeSection(1, 120);
        f.list.setCurrentItem(f.list.topLevelItem(2));
        const QImage image = f.list.viewport()->grab().toImage();
        const int column2 = f.list.header()->sectionPosition(2) + 10;
        const QRect group = f.list.visualItemRect(f.list.topLevelItem(0));
        const QRect row = f.list.visualItemRect(f.list.topLevelItem(1));
        const QRect selected = f.list.visualItemRect(f.list.topLevelItem(2));
        QCOMPARE(image.pixelColor(column2, group.bottom()), QColor(123, 164, 224));
        QCOMPARE(image.pixelColor(column2, row.bottom()), QColor(206, 203, 194));
        QCOMPARE(image.pixelColor(column2, row.center().y() - 4), QColor(Qt::white));
        QCOMPARE(image.pixelColor(column2 + 20, selected.top() + 3), QColor(204, 218, 241));
        // The current row is framed, in the lighter colour while the list has no focus.
        QCOMPARE(image.pixelColor(column2, selected.top()), QColor(152, 181, 226));
        QCOMPARE(image.pixelColor(column2, selected.bottom()), QColor(152, 181, 226));
        // The heading is drawn once, in its own colour, from 15 pixels in.
        bool heading = false;
        // Scans x from 15 to 59 over the heading row, stopping two pixels above its bottom and at
        // the first pixel in the heading colour.
        for (int x = 15; x < 60 && !heading; ++x) {
            for (int y = group.top(); y < group.bottom() - 1 && !heading; ++y) {
                heading = image.pixelColor(x, y) == QColor(128, 0, 0);
            }
        }
        QVERIFY(heading);
    }

    // Binds a datagram socket in the Linux abstract namespace under SourceJumpSocketName(0). The
    // zero-initialised address leaves a zero byte at the start of sun_path, and the name follows
    // with no terminator, so the length is the offset of sun_path plus one plus the name length.
    // Whatever the call stack page sends there can then be read back.
    void callStackRowsJumpToTheirSource() {
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const QByteArray name = SourceJumpSocketName(0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&address),
                      socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
                 0);
        QTemporaryDir folder;
        DialogRequest request = TestRequest("detailed", folder);
        ListRow group;
        group.kind = ListRow::Kind::kGroup;
        group.heading = "Exception Thread: ID=7; Priority=Normal; [Main]";
        group.colour = 3;
        ListRow withLine;
        // The sixth column holds the line; withoutLine is the same row with that column emptied.
        withLine.columns = QStringList{"0000000000401234", "emitdav",  "print_run.cpp",
                                       "TForm1",           "Imprimir", "42[3]"};
        withLine.icon = 3;
        withLine.moduleValues[0] = 5;
        ListRow withoutLine = withLine;
        withoutLine.columns[5] = "";
        request.callStack = {group, withLine, withoutLine};
        const DialogFonts fonts = DialogFonts::Create();
        DetailedPage page(PageKind::kCallStack, request, fonts);
        page.resize(700, 300);
        page.show();
        QTreeWidget* list = page.List();
        // The call stack list titles its sixth column Line and gives the fifth a width of 200
        // pixels.
        QCOMPARE(list->headerItem()->text(5), QString("Line"));
        QCOMPARE(list->header()->sectionSize(4), 200);
        // Focus goes to the list first so that Return reaches it and activates the current item.
        auto activate = [&](int controlIndex) {
            list->setCurrentItem(list->topLevelItem(controlIndex));
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Return);
        };
        QByteArray buffer(1024, '\0');
        // Control row 2 has no line, so nothing is sent; MSG_DONTWAIT makes recv return -1 at once
        // instead of blocking.
        activate(2);
        QCOMPARE(recv(fd, buffer.data(), 1024, MSG_DONTWAIT), -1);
        // The row with a line sends one datagram of exactly kSourceJumpSize bytes, equal to
        // SourceJumpRecord built from its third to sixth columns and the module values {5, 0}.
        activate(1);
        const ssize_t got = recv(fd, buffer.data(), 1024, MSG_DONTWAIT);
        QCOMPARE(got, ssize_t(kSourceJumpSize));
        QCOMPARE(buffer.left(got),
                 SourceJumpRecord("print_run.cpp", "TForm1", "Imprimir", "42[3]", {5, 0}));
        // Activating the heading folds its group, leaving one item in the tree.
        activate(0);
        QCOMPARE(list->topLevelItemCount(), 1);
        close(fd);
    }
};

}  // namespace rudevudid::ui

QTEST_MAIN(rudevudid::ui::GroupListTest)
#include "group_list_qtest.moc"
