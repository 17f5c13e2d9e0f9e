// A window that asks trelin's extension to keep it, for the extension's own
// tests: one undecorated GTK window titled ARGV[0] and of size ARGV[1] x
// ARGV[2], then KeepCallerWindows(ARGV[3], ARGV[4]) from the same process (the
// extension keeps the caller's windows, found by its process id). Prints
// "kept" once the call is answered, "pressed" at each button press, then runs
// until its standard input closes.
// X "-": a plain window that asks for nothing ("shown").
//   gjs kept_window.js TITLE WIDTH HEIGHT X Y
imports.gi.versions.Gtk = '3.0';
const {Gio, GLib, Gtk} = imports.gi;

const [title, width, height, x, y] = ARGV;
Gtk.init(null);
const window = new Gtk.Window({title, decorated: false, default_width: +width, default_height: +height});
window.connect('destroy', () => Gtk.main_quit());
// Says so when a press reaches it, for a test to know its click arrived.
window.add_events(imports.gi.Gdk.EventMask.BUTTON_PRESS_MASK);
window.connect('button-press-event', () => {
    print('pressed');
    return false;
});
window.show_all();

GLib.idle_add(GLib.PRIORITY_DEFAULT_IDLE, () => {
    if (x === '-') {
        print('shown');
        return GLib.SOURCE_REMOVE;
    }
    Gio.DBus.session.call('org.trelin.WindowList', '/org/trelin/WindowList', 'org.trelin.WindowList1',
        'KeepCallerWindows', new GLib.Variant('(ii)', [+x, +y]), null, Gio.DBusCallFlags.NONE, -1, null,
        (bus, result) => {
            try {
                bus.call_finish(result);
                print('kept');
            } catch (e) {
                print(`error ${e}`);
            }
        });
    return GLib.SOURCE_REMOVE;
});

// Ends when the test closes our standard input.
const input = new Gio.UnixInputStream({fd: 0, close_fd: false});
input.read_bytes_async(1, GLib.PRIORITY_DEFAULT, null, () => Gtk.main_quit());
Gtk.main();
