/*
 * Gives a control or menu item the id firstId plus its index in the view's table, or 0 for an
 * unknown name; the first match wins, e.g. the third control gets 1002.
 */
#include "win32/ControlIds.h"

#include <span>

#include "core/view/MainView.h"

namespace win32 {

namespace {

template <class Layout>
int IdByName(std::span<const Layout> table, std::string_view name, int firstId) {
  for (std::size_t index = 0; index < table.size(); ++index)
    if (name == table[index].name) return firstId + int(index);
  return 0;
}

}  // namespace

int ControlId(std::string_view name) { return IdByName(view::MainFormControls(), name, FirstControlId); }

int MenuCommandId(std::string_view name) { return IdByName(view::MainFormMenus(), name, FirstMenuCommandId); }

}  // namespace win32
