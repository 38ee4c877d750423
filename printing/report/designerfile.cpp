#include "printing/report/designer.h"

#include "shell/errors.h"
#include "shell/guard.h"
#include "shell/messages.h"

#include <QUndoCommand>
#include <QUndoStack>

// Every change as one step that can be undone, and the template saved.
namespace {

// A whole-template before/after pair: simple, and right for every kind of change.
class SnapshotCommand : public QUndoCommand {
public:
    SnapshotCommand(std::function<void(const Report::Template &)> apply, Report::Template before,
                    Report::Template after, const QString &text)
        : QUndoCommand(text), m_apply(std::move(apply)), m_before(std::move(before)), m_after(std::move(after)) {}
    void undo() override { m_apply(m_before); }
    void redo() override { m_apply(m_after); }

private:
    std::function<void(const Report::Template &)> m_apply;
    Report::Template m_before;
    Report::Template m_after;
};

} // namespace

bool TDesignerForm::Modified() const {
    return !(m_layout == m_saved);
}

void TDesignerForm::Change(const QString &what, const std::function<void(Report::Template &)> &edit) {
    Report::Template after = m_layout;
    edit(after);
    if (after == m_layout)
        return;
    const auto apply = [this](const Report::Template &t) {
        m_layout = t;
        Rebuild();
    };
    m_undo->push(new SnapshotCommand(apply, m_layout, after, what));
}

void TDesignerForm::Undo() {
    m_undo->undo();
}

void TDesignerForm::Redo() {
    m_undo->redo();
}

void TDesignerForm::SaveTemplate() {
    Report::Save(m_layout, m_path);
    m_saved = m_layout;
}

void TDesignerForm::reject() {
    if (Modified() && Msg::Ask(QStringLiteral("报表模板已修改，是否保存？"))) {
        bool saved = false;
        Guarded([&] {
            SaveTemplate();
            saved = true;
        });
        if (!saved)
            return; // the error was shown; the changes stay for another try
    }
    QDialog::reject();
}
