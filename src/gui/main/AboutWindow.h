#pragma once
// TAboutForm: the About window, with the thanks list, the home page and the maker's address
// (core/view/AboutView.h).

#include <functional>

#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "core/view/AboutView.h"

class QMouseEvent;
class QShowEvent;
class TFlatMemo;
class TFlatSpeedButton;

// A label that looks and acts like a link: blue, with a hand cursor, and a click runs OnClick.
class TLinkLabel : public QLabel {
 public:
  TLinkLabel(const QString& caption, QWidget* parent);
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TAboutForm : public QWidget {
 public:
  // mainForm owns the window, and the window opens at its top-left corner each time it is
  // shown; credits are the lines of the thanks list.
  TAboutForm(QWidget* mainForm, const QStringList& credits);

  TFlatMemo* Memo1 = nullptr;
  TLinkLabel* Label1 = nullptr;
  TLinkLabel* Label2 = nullptr;
  TFlatSpeedButton* FlatButton1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void FormCreate(const QStringList& credits);
  void FormShow();
  void Label1Click();
  void Label2Click();
  void FlatButton1Click();

  QWidget* mainForm_;
  view::AboutTexts texts_;
};
