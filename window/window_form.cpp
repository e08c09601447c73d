// The form's controls, their places and their wiring.
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>

#include "host/text.h"
#include "window/outbox_line.h"
#include "window/received_list.h"
#include "window/received_rows.h"
#include "window/window.h"
#include "link/link.h"
#include "link/session.h"

namespace nuvik::window {

namespace {

// Places in twips from the client area's top left corner.
struct TwipRect {
  int left, top, width, height;
};
// The form's fixed client size; every rect below fits inside it, e.g. RecList ends at 1920 + 5055
// = 6975 twips across.
constexpr int kClientWidth = 6990;
constexpr int kClientHeight = 4020;
constexpr TwipRect kConnectRect{120, 120, 1695, 495};
constexpr TwipRect kDisconnectRect{120, 600, 1695, 495};
constexpr TwipRect kAllInfoRect{120, 1200, 1695, 495};
constexpr TwipRect kLabelRect{120, 1800, 1695, 2175};
constexpr TwipRect kRecListRect{1920, 120, 5055, 3570};
constexpr TwipRect kOutboxRect{1920, 3720, 5055, 285};

constexpr int kTwipsPerInch = 1440;

}  // namespace

// At 96 dpi, 495 twips is 495 * 96 / 1440 = 33 pixels; Round turns the quotient into whole pixels.
int TwipsToPixels(int twips, int dotsPerInch) {
  return static_cast<int>(Round(static_cast<double>(twips) * dotsPerInch / kTwipsPerInch));
}

Window::Window(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      session_(new Session(Session::Face::kWindow, this)),
      link_(&session_->BridgeLink()),
      received_(new ReceivedList(this)) {
  setObjectName("Window");
  link_->setObjectName("Link");
  setWindowTitle(kDefinedCaption);
  BuildControls();
  ConnectSignals();
}

void Window::BuildControls() {
  // Each axis converts with its own resolution, since the horizontal and vertical dpi can differ.
  const int dpiX = logicalDpiX();
  const int dpiY = logicalDpiY();
  const auto place = [&](QWidget* control, const char* name, const TwipRect& rect) {
    control->setObjectName(name);
    control->setGeometry(TwipsToPixels(rect.left, dpiX), TwipsToPixels(rect.top, dpiY),
                         TwipsToPixels(rect.width, dpiX), TwipsToPixels(rect.height, dpiY));
  };
  // A fixed size keeps the twip layout valid, since nothing recomputes the places after a resize.
  setFixedSize(TwipsToPixels(kClientWidth, dpiX), TwipsToPixels(kClientHeight, dpiY));

  connect_ = new QPushButton(QStringLiteral("Connect"), this);
  place(connect_, "Connect", kConnectRect);
  disconnect_ = new QPushButton(QStringLiteral("Disconnect"), this);
  place(disconnect_, "Disconnect", kDisconnectRect);
  allInfo_ = new QPushButton(QStringLiteral("Record all info"), this);
  place(allInfo_, "AllInfo", kAllInfoRect);

  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);  // server texts are shown, never interpreted
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place(label_, "Label", kLabelRect);

  recList_ = new QListView(this);
  recList_->setModel(received_);
  // The delegate takes the list as parent and as the view whose width it cuts each row's text to.
  recList_->setItemDelegate(new ReceivedRows(recList_));
  // With uniform sizes the view takes every row's height from one row instead of measuring each of
  // a long list.
  recList_->setUniformItemSizes(true);
  recList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  recList_->setSelectionMode(QAbstractItemView::SingleSelection);
  place(recList_, "RecList", kRecListRect);

  outbox_ = new OutboxLine(this);
  place(outbox_, "Outbox", kOutboxRect);

  // Tab order: Connect, Disconnect, RecList, Outbox, (Label), AllInfo.
  setTabOrder(connect_, disconnect_);
  setTabOrder(disconnect_, recList_);
  setTabOrder(recList_, outbox_);
  setTabOrder(outbox_, allInfo_);
}

void Window::ConnectSignals() {
  connect(connect_, &QPushButton::clicked, link_, &Link::ConnectRequest);
  connect(disconnect_, &QPushButton::clicked, link_, &Link::DisconnectRequest);
  connect(allInfo_, &QPushButton::clicked, link_, &Link::AllInfoRequest);
  connect(outbox_, &QLineEdit::textChanged, this, &Window::OnOutboxChange);
  // Both signals stay connected in either send mode; what each handler sends depends on
  // sendOnEnter_.
  connect(outbox_, &QLineEdit::returnPressed, this, &Window::OnOutboxEnter);
  // After the link's own connect handler.
  connect(link_, &Link::LinkUp, this, &Window::OnLinkConnected);
  // The link reports through these callbacks: its status text goes to the label, and each arrival
  // becomes one row of the received list.
  link_->SetView({
      .showStatus = [this](const QString& text) { label_->setText(text); },
      .listArrival = [this](const std::string& data) { received_->AddItem(data); },
  });

  // Keep the newest arrival in sight while the user is at the end.
  connect(received_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
    // This is read before the rows arrive, because inserting them raises the maximum and the bar
    // would no longer look as if it sat at the end.
    const QScrollBar* bar = recList_->verticalScrollBar();
    followEnd_ = bar->value() == bar->maximum();
  });
  connect(received_, &QAbstractItemModel::rowsInserted, this, [this] {
    // Scrolls only when the user was at the end, so someone reading older rows is not pulled away
    // from them.
    if (followEnd_) recList_->scrollToBottom();
  });
}

void Window::SetServer(const ServerAddress& server) {
  link_->SetServer(server);
}

}  // namespace nuvik::window
