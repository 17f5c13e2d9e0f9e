// trelin's shell extension in the form GNOME Shell 43 and 44 load: a script
// whose init() returns the extension, the shell's modules through `imports`.
// The work is in service.js, shared with the module form of GNOME 45 and later.
//
// Run on: GNOME Shell 43.9 (Debian 12). Not run: 44.
/* exported init */

const {Gio, GLib, Meta, Shell} = imports.gi;
const Main = imports.ui.main;
const Workspace = imports.ui.workspace;
const WorkspaceThumbnail = imports.ui.workspaceThumbnail;
const Me = imports.misc.extensionUtils.getCurrentExtension();
const {WindowListService} = Me.imports.service;

class TrelinExtension {
    enable() {
        this._service = new WindowListService({
            Gio, GLib, Meta, Shell, Main,
            Workspace: Workspace.Workspace,
            WorkspaceThumbnail: WorkspaceThumbnail.WorkspaceThumbnail,
        });
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}

function init() {
    return new TrelinExtension();
}
