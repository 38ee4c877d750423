/*
 * A fixed-size date dialog: a top line shows the year, month and day, a calendar limited to one
 * month picks the day, and flat buttons or Page Up and Page Down step the year or month. m_date
 * holds the chosen date, and each step goes through SetDate. SetDate redraws the month through
 * ShowMonth and then refreshes the top line through CalendarChange. The m_showingMonth flag stops
 * the calendar's own selection moves during a redraw from counting as the operator's choice. The
 * dialog ends with 1 on OK, Enter or a double click, and with 2 on 关闭 or Escape.
 */
#include "entry/pickdate.h"

#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/fonts.h"
#include "shell/guard.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextCharFormat>

TBrDateForm::TBrDateForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_date(Clock::Today()) {
    setObjectName(QStringLiteral("BrDateForm"));
    setWindowTitle(QStringLiteral("选择日期"));
    setFont(Fonts::Song(12));
    setFixedSize(436, 264);

    // The top line: year, month and day of the calendar's date.
    const auto number = [this](const char *name, int x) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setFont(Fonts::Song(14, true));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setGeometry(x, 12, 44, 20);
        return l;
    };
    const auto unit = [this](const QString &text, int x) {
        auto *l = new QLabel(text, this);
        l->setGeometry(x, 12, 20, 20);
    };
    nf = number("nf", 16);
    unit(QStringLiteral("年"), 62);
    yf = number("yf", 80);
    unit(QStringLiteral("月"), 126);
    rq = number("rq", 144);
    unit(QStringLiteral("日"), 190);

    auto *bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setGeometry(12, 40, 333, 191);
    Calendar = new QCalendarWidget(bevel);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setGeometry(4, 4, 325, 183);
    Calendar->setFirstDayOfWeek(Qt::Sunday);
    Calendar->setNavigationBarVisible(false);
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    Calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    Calendar->setGridVisible(true);
    connect(Calendar, &QCalendarWidget::selectionChanged, this, [this] {
        // A selection counts only outside ShowMonth and only when it differs from m_date, so the
        // setSelectedDate call in ShowMonth does not come back here as a choice.
        if (!m_showingMonth && Calendar->selectedDate() != m_date) {
            m_date = Calendar->selectedDate();
            Guarded([this] { CalendarChange(); });
        }
    });
    // The filter goes on every child of the calendar because key presses reach its inner view, so
    // Page Up and Page Down work wherever focus sits inside the calendar.
    for (QWidget *w : Calendar->findChildren<QWidget *>())
        w->installEventFilter(this);
    Calendar->installEventFilter(this);
    // A double click on a day, or Enter in the calendar, confirms it.
    connect(Calendar, &QCalendarWidget::activated, this, [this] { Guarded([this] { CalendarDblClick(); }); });

    const auto button = [this](const char *name, const QString &caption, int index, bool flat) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(352, 40 + index * 32, 72, 26);
        b->setFlat(flat);
        b->setAutoDefault(false);
        if (flat)
            b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    prioryear = button("prioryear", QStringLiteral("上年&P"), 0, true);
    nextyear = button("nextyear", QStringLiteral("下年&N"), 1, true);
    PrevMonthBtn = button("PrevMonthBtn", QStringLiteral("上月&S"), 2, true);
    NextMonthBtn = button("NextMonthBtn", QStringLiteral("下月&X"), 3, true);
    OKBtn = button("OKBtn", QStringLiteral("确定&Y"), 4, false);
    cancelBtn = button("cancelBtn", QStringLiteral("关闭&C "), 5, false);
    OKBtn->setAutoDefault(true);
    OKBtn->setDefault(true);
    // Enter on a focused 关闭 closes, as Enter on any focused button presses it.
    cancelBtn->setAutoDefault(true);
    connect(prioryear, &QPushButton::clicked, this, [this] { Guarded([this] { prioryearClick(); }); });
    connect(nextyear, &QPushButton::clicked, this, [this] { Guarded([this] { nextyearClick(); }); });
    connect(PrevMonthBtn, &QPushButton::clicked, this, [this] { Guarded([this] { PrevMonthBtnClick(); }); });
    connect(NextMonthBtn, &QPushButton::clicked, this, [this] { Guarded([this] { NextMonthBtnClick(); }); });
    // Result 1 means confirmed and 2 means closed; reject below returns the same 2.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    setTabOrder(Calendar, OKBtn);
    setTabOrder(OKBtn, cancelBtn);

    ShowMonth();
    CalendarChange();
}

// Escape and the window's close both come here, so every way out without confirming returns 2
// rather than QDialog's default result.
void TBrDateForm::reject() {
    done(2);
}

bool TBrDateForm::eventFilter(QObject *watched, QEvent *event) {
    // Page Up and Page Down turn the month, as the month buttons do.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            Guarded([this, key] { key == Qt::Key_PageUp ? PrevMonthBtnClick() : NextMonthBtnClick(); });
            // Returning true consumes the key, so the calendar does not also page its own
            // selection.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TBrDateForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // On each show the top line is rewritten from m_date and focus moves to the calendar, so keys
    // act on the days at once.
    CalendarChange();
    Calendar->setFocus();
}

void TBrDateForm::ShowMonth() {
    // Only the days of the date's month can be chosen, and only they are drawn.
    // The calendar moves its selection while its range changes; that is not
    // the operator choosing a day.
    const QScopedValueRollback<bool> showing(m_showingMonth, true);
    const QDate first(m_date.year(), m_date.month(), 1);
    const QDate last(m_date.year(), m_date.month(), m_date.daysInMonth());
    // A null date clears every earlier format, so days hidden for a previous month do not stay
    // transparent after a move.
    Calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat hidden;
    hidden.setForeground(Qt::transparent);
    // A six-week grid has 42 cells and a month has at least 28 days, so at most 14 cells belong to
    // other months on either side; hiding 14 days on each side covers them all.
    for (int i = 1; i <= 14; ++i) {
        Calendar->setDateTextFormat(first.addDays(-i), hidden);
        Calendar->setDateTextFormat(last.addDays(i), hidden);
    }
    Calendar->setDateRange(first, last);
    // The page is set after the range so it shows m_date's month, and the selection set last falls
    // inside the new range.
    Calendar->setCurrentPage(m_date.year(), m_date.month());
    Calendar->setSelectedDate(m_date);
}

void TBrDateForm::SetDate(const QDate &date) {
    // An invalid date or the current date is ignored, so a step that lands on the same day redraws
    // nothing.
    if (!date.isValid() || date == m_date)
        return;
    m_date = date;
    ShowMonth();
    CalendarChange();
}

void TBrDateForm::CalendarChange() {
    nf->setText(QString::number(m_date.year()));
    yf->setText(QString::number(m_date.month()));
    rq->setText(QString::number(m_date.day()));
}

void TBrDateForm::CalendarDblClick() {
    done(1);
}

void TBrDateForm::StepYear(int years) {
    // 29 February goes to 28 February in a year without it, as the month
    // buttons do with short months.
    const int year = m_date.year() + years;
    // Example: 29 February 2024 with years = 1 gives 2025, whose February has 28 days, so min(29,
    // 28) yields 28 February 2025.
    SetDate(QDate(year, m_date.month(), std::min(m_date.day(), QDate(year, m_date.month(), 1).daysInMonth())));
}

void TBrDateForm::prioryearClick() {
    StepYear(-1);
}

void TBrDateForm::nextyearClick() {
    StepYear(1);
}

// QDate::addMonths keeps the day where the target month has it and takes the
// month's last day where it does not.
void TBrDateForm::PrevMonthBtnClick() {
    // Example: 31 March stepped back one month gives 29 February in a leap year and 28 February
    // otherwise.
    SetDate(m_date.addMonths(-1));
}

void TBrDateForm::NextMonthBtnClick() {
    SetDate(m_date.addMonths(1));
}
