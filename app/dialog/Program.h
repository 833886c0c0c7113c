#pragma once
// The program's whole run: settings loaded, the one dialog run modally, settings
// saved and the temporary files removed when it closes, or when a stop signal ends
// it. main runs it as it is; a test program may set the dialog up first.

#include <functional>
#include <memory>

class CTomeletDlg;
class IDialogPrompts;

struct SProgramHooks {
  // Prompts put in front of the real ones; empty: the real ones alone.
  std::function<std::unique_ptr<IDialogPrompts>(IDialogPrompts& real)> prompts;
  // Called with the dialog just before it runs.
  std::function<void(CTomeletDlg&)> beforeRun;
};

// Returns the process's exit code; a stop signal ends the process by that signal.
int RunTomelet(int argc, char** argv, const SProgramHooks& hooks = {});
