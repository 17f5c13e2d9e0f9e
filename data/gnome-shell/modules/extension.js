// trelin's shell extension in the form GNOME Shell 45 and later load: an ES
// module whose default export is the extension. The work is in service.js,
// shared with the imports form of GNOME 43-44 (the build adds its export line).
//
// Run on: none yet (these machines run GNOME Shell 43 only); written against
// the module interface of 45 and later.

import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';

import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Workspace} from 'resource:///org/gnome/shell/ui/workspace.js';
import {WorkspaceThumbnail} from 'resource:///org/gnome/shell/ui/workspaceThumbnail.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

import {WindowListService} from './service.js';

export default class TrelinExtension extends Extension {
    enable() {
        this._service = new WindowListService({Gio, GLib, Meta, Shell, Main, Workspace, WorkspaceThumbnail});
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}
