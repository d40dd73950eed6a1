#pragma once
// Forms: top-level windows built in code, with caption, border, window state, close query,
// modal show, key preview and the shortcut keys of the form's action lists.

#include <functional>
#include <memory>

#include "platform/ui/UiControls.h"

class TFormPrivate;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TWinControl {
    RTL_CLASS(TCustomForm, TWinControl)
    /// `owner` (usually Application()) frees the form; the form has no parent.
    explicit TCustomForm(TComponent* owner);
    /// Fires OnDestroy, then frees the child controls. A derived form does its own clean-up
    /// in its destructor.
    ~TCustomForm() override;

    /// Called once the form is built (Application's CreateForm does it): runs DoCreate, whose
    /// exceptions go to the application's exception handling.
    virtual void AfterConstruction();

    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int v) override;
    void SetClientHeight(int v) override;
    /// Bounds of the whole window (frame included).
    void SetBounds(int left, int top, int width, int height) override;

    TBorderStyle BorderStyle() const;
    void SetBorderStyle(TBorderStyle v);

    /// Smallest window size (frame included) that SetBounds and the user's resizing allow; 0 is
    /// no limit.
    int MinWidth() const;
    int MinHeight() const;
    void SetMinSize(int width, int height);
    TBorderIcons BorderIcons() const;
    void SetBorderIcons(TBorderIcons v);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState v);
    TPosition Position() const;
    void SetPosition(TPosition v);
    bool KeyPreview() const;
    void SetKeyPreview(bool v);
    bool DoubleBuffered() const;
    void SetDoubleBuffered(bool v);
    /// The form's canvas: draws on the window during OnPaint / Paint.
    TCanvas* Canvas() const;

    void SetVisible(bool v) override;
    /// Shows the form and brings it to the front.
    void Show();
    /// Asks OnCloseQuery (CloseQuery), runs OnClose and then hides, frees or minimises the
    /// form as its action says; closing the main form ends the application.
    void Close();
    /// True when the form may close (OnCloseQuery's answer).
    virtual bool CloseQuery();
    /// Frees the form once the messages waiting now are handled.
    void Release();
    /// Shows the form modally until ModalResult is set (or the form closes, or the application
    /// terminates); answers it. An error of a handler during the show (OnShow, OnCloseQuery,
    /// OnClose) ends it as any end does, the form hidden, and then goes on to the caller. A form
    /// freed during its loop (its owner released) ends it too, and ShowModal answers mrCancel.
    int ShowModal();
    TModalResult ModalResult() const;
    void SetModalResult(TModalResult v);
    bool Active() const;
    TWinControl* ActiveControl() const;
    void SetActiveControl(TWinControl* c);

    /// True when an action list of the form ran the shortcut (key with its shift state).
    virtual bool IsShortCut(unsigned short key, TShiftState shift);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnPaint;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    virtual void DoCreate();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void Paint();
    void PaintControl() override;
    void Dispatch(TMessage& message) override;
    void TextChanged() override;

private:
    void ApplyWindowFlags();
    void FocusActiveControl();
    std::unique_ptr<TFormPrivate> const f;
};

/// For tests: called with each form that ShowModal shows, once it is visible and before the
/// modal loop waits for the user; the hook may set the modal result, click or type. An empty
/// hook restores the normal behaviour.
void SetModalFormHook(std::function<void(TCustomForm& form)> hook);

class TForm : public TCustomForm {
    RTL_CLASS(TForm, TCustomForm)
    explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};
