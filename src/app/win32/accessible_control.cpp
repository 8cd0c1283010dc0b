// What a screen reader learns of the Win32 window's controls beyond what Windows tells of them.
#ifdef _WIN32

#include "app/win32/accessible_control.h"

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <commctrl.h>
#include <oleacc.h>
// clang-format on

#include <atomic>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "app/win32/child_window.h"

namespace vellor {

namespace {

using Facts = AccessibleControl::Facts;

// True only for CHILDID_SELF, the control as a whole; the facts apply to the control itself, so
// any other child id, or a VARIANT of another type, is passed to Windows' own object.
bool isSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// A text as a BSTR for the caller to free; S_FALSE for an empty one, as the proxies answer.
HRESULT answerText(const std::wstring& text, BSTR* answer) {
  // The out-pointer is cleared before any other answer, so on S_FALSE or failure the caller finds
  // null and has nothing to free.
  if (answer == nullptr) return E_POINTER;
  *answer = nullptr;
  if (text.empty()) return S_FALSE;
  *answer = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *answer != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The control's accessible object: Windows' own for it, with the facts put in where they apply.
class ControlAccessible final : public IAccessible, public IOleWindow {
 public:
  // Takes over the caller's one reference on `standard`, which the private destructor releases;
  // the object starts with one reference of its own, held by its creator.
  ControlAccessible(HWND control, IAccessible* standard, Facts facts)
      : _control(control), _standard(standard), _facts(std::move(facts)) {}
  ControlAccessible(const ControlAccessible&) = delete;
  ControlAccessible& operator=(const ControlAccessible&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // IUnknown and IDispatch come back as the IAccessible base, so asking for IUnknown always
    // gives the same pointer; IOleWindow lets a client find the control's window.
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDispatch)) ||
        IsEqualIID(iid, __uuidof(IAccessible))) {
      *object = static_cast<IAccessible*>(this);
    } else if (IsEqualIID(iid, __uuidof(IOleWindow))) {
      *object = static_cast<IOleWindow*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++_references; }
  // The count is atomic, so references dropped on different threads still reach zero once; only
  // Release can end the object, since its destructor is private.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --_references;
    if (left == 0) delete this;
    return left;
  }

  // The control's own window, so a client can tell which control this object stands for.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = _control;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    // The window text is read at each question, so a changed text gives a changed name; an empty
    // text answers S_FALSE with a null name.
    if (_facts.namedByText && isSelf(child)) return answerText(windowText(_control), name);
    return _standard->get_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    if (!_facts.description.empty() && isSelf(child)) return answerText(_facts.description, description);
    return _standard->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    // A role of 0 keeps Windows' role; a null out-pointer is left for Windows' object to answer as
    // well.
    if (_facts.role == 0 || !isSelf(child) || role == nullptr) return _standard->get_accRole(child, role);
    VariantInit(role);
    role->vt = VT_I4;
    role->lVal = _facts.role;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    const HRESULT result = _standard->get_accState(child, state);
    // The alert bit is ORed into Windows' own state flags, and only when that answer succeeded as
    // a VT_I4, so the flags Windows gives are kept.
    if (SUCCEEDED(result) && _facts.role == ROLE_SYSTEM_ALERT && isSelf(child) && state->vt == VT_I4) {
      state->lVal |= STATE_SYSTEM_ALERT_MEDIUM;
    }
    return result;
  }

  // The rest is Windows' own answer.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return _standard->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return _standard->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return _standard->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argument) override {
    return _standard->Invoke(member, iid, locale, flags, parameters, result, exception, argument);
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return _standard->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return _standard->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return _standard->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return _standard->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return _standard->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return _standard->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return _standard->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return _standard->get_accFocus(child); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return _standard->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return _standard->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG how, VARIANT child) override {
    return _standard->accSelect(how, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return _standard->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return _standard->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
    return _standard->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return _standard->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return _standard->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return _standard->put_accValue(child, value);
  }

 private:
  ~ControlAccessible() { _standard->Release(); }

  // The one reference held by whoever made the object.
  std::atomic<ULONG> _references{1};
  HWND _control;
  IAccessible* _standard;
  // Each object keeps its own copy of the facts, so it stays valid after the subclass deletes its
  // facts.
  const Facts _facts;
};

// The object a screen reader asks for with WM_GETOBJECT, as the message's answer; 0 when it cannot
// be made, and Windows' own proxy answers.
LRESULT accessibleObject(HWND control, WPARAM flags, const Facts& facts) noexcept {
  // A new object is made for each WM_GETOBJECT; LresultFromObject takes its own reference, so the
  // creation reference is released right after and the object lives as long as the client holds
  // it.
  IAccessible* standard = nullptr;
  if (FAILED(CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&standard)))) {
    return 0;
  }
  ControlAccessible* accessible = nullptr;
  try {
    // new can throw; the function is noexcept, so the failure is caught here and Windows' object
    // released rather than leaked.
    accessible = new ControlAccessible(control, standard, facts);
  } catch (const std::exception&) {
    standard->Release();
    return 0;
  }
  const LRESULT answer =
      LresultFromObject(__uuidof(IAccessible), flags, static_cast<IAccessible*>(accessible));
  accessible->Release();
  // LresultFromObject gives a negative value when it fails; it becomes 0 so that the caller falls
  // through to DefSubclassProc.
  return answer > 0 ? answer : 0;
}

LRESULT CALLBACK answerScreenReaders(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR data) {
  // The Facts that attach handed to SetWindowSubclass; the subclass owns them until WM_NCDESTROY.
  const auto* facts = reinterpret_cast<const Facts*>(data);
  // The object's id comes as a DWORD, which a 64-bit LPARAM may not extend by its sign.
  if (message == WM_GETOBJECT && static_cast<LONG>(static_cast<DWORD>(lParam)) == OBJID_CLIENT) {
    // A zero answer falls through to DefSubclassProc, and Windows' own object answers instead.
    if (const LRESULT answer = accessibleObject(control, wParam, *facts)) return answer;
  } else if (message == WM_NCDESTROY) {
    // WM_NCDESTROY is the last message the window gets: the subclass is removed before the facts
    // are deleted, so no later message reads them, and the message still goes on to
    // DefSubclassProc.
    RemoveWindowSubclass(control, answerScreenReaders, 0);
    delete facts;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

void AccessibleControl::attach(HWND control, Facts facts) {
  // The facts move to the heap and belong to the subclass from here; if subclassing fails they are
  // deleted at once and the control keeps Windows' answers.
  auto* kept = new Facts(std::move(facts));
  if (!SetWindowSubclass(control, answerScreenReaders, 0, reinterpret_cast<DWORD_PTR>(kept))) delete kept;
}

void AccessibleControl::alert(HWND control) {
  // Raised for the control's client object, the same object answerScreenReaders gives for
  // WM_GETOBJECT.
  NotifyWinEvent(EVENT_SYSTEM_ALERT, control, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace vellor

#endif
