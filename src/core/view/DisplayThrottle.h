#pragma once
// Shows the texts of display controls (score fields, status texts) at most once per interval
// while held. During a run the reports change these texts many times a second; each new text is
// laid out and painted again, although a person reads no faster than a few changes a second.
// While held, a new text waits for the end of the interval and only the latest one is shown. Not
// held, and on Flush, the texts show at once. The window keeps the interval's timer: Set says when
// a first text starts waiting, and the timer's end calls Flush.
//   Control: the window's handle of a control (QWidget*, HWND); Text: its string type.

#include <vector>

namespace view {

template <class Control, class Text>
class DisplayThrottle {
 public:
  // Shows text in control; a control whose shown text would stay the same should be left alone.
  using Show = void (*)(Control control, const Text& text);

  // Shows text now, or keeps it as control's latest while held. True when it is the first text
  // to wait: the window starts the interval then.
  bool Set(Control control, const Text& text, Show show) {
    for (Waiting& waiting : waiting_)
      if (waiting.control == control) {
        waiting.text = text;
        return false;
      }
    if (!held_) {
      show(control, text);
      return false;
    }
    waiting_.push_back({control, text, show});
    return waiting_.size() == 1;
  }

  // Held: texts wait for the end of the interval. Released: waiting texts show now, later ones at
  // once.
  void SetHeld(bool held) {
    held_ = held;
    if (!held_) Flush();
  }

  // Shows every waiting text now, in the order the controls first waited.
  void Flush() {
    // Showing a text may run code that sets another one: it waits for the next interval.
    std::vector<Waiting> showing;
    showing.swap(waiting_);
    for (const Waiting& waiting : showing) waiting.show(waiting.control, waiting.text);
  }

 private:
  struct Waiting {
    Control control;
    Text text;
    Show show;
  };
  std::vector<Waiting> waiting_;
  bool held_ = false;
};

}  // namespace view
