// Checks both forms of the GNOME Shell extension as the build put them
// together, without a shell: every file parses as what its shell loads it as
// (a script for 43-44, a module for 45 and later), the metadata names the
// folder's uuid and the shell versions of its form, and the D-Bus interface
// parses and offers what trelin calls.
//   gjs check_extension.js BUILD_EXTENSION_FOLDER UUID
const {Gio, GLib} = imports.gi;

const [root, uuid] = ARGV;
let failures = 0;

function fail(what) {
    printerr(`FAIL: ${what}`);
    failures++;
}

function read(path) {
    const [ok, bytes] = GLib.file_get_contents(path);
    if (!ok)
        throw new Error(`cannot read ${path}`);
    return new TextDecoder().decode(bytes);
}

const forms = {
    imports: {target: 'script', versions: ['43', '44']},
    modules: {target: 'module', versions: ['45', '46', '47', '48']},
};

for (const [form, expected] of Object.entries(forms)) {
    const dir = `${root}/${form}/${uuid}`;
    for (const file of ['extension.js', 'service.js']) {
        try {
            Reflect.parse(read(`${dir}/${file}`), {target: expected.target, source: `${form}/${file}`});
        } catch (e) {
            fail(`${form}/${file} does not parse as a ${expected.target}: ${e}`);
        }
    }
    let metadata = null;
    try {
        metadata = JSON.parse(read(`${dir}/metadata.json`));
    } catch (e) {
        fail(`${form}/metadata.json: ${e}`);
        continue;
    }
    if (metadata.uuid !== uuid)
        fail(`${form}/metadata.json names ${metadata.uuid}, its folder is ${uuid}`);
    if (JSON.stringify(metadata['shell-version']) !== JSON.stringify(expected.versions))
        fail(`${form}/metadata.json lists ${metadata['shell-version']}, not ${expected.versions}`);
    const service = read(`${dir}/service.js`);
    const exported = /\nexport \{[^}]*WindowListService[^}]*\};\n$/.test(service);
    if (exported !== (form === 'modules'))
        fail(`${form}/service.js ${exported ? 'has' : 'lacks'} the export line`);
}

// The interface, from the script form evaluated in a scope of its own (its
// top level only declares).
const scope = {};
new Function('scope', `${read(`${root}/imports/${uuid}/service.js`)}
    scope.xml = INTERFACE_XML; scope.name = BUS_NAME; scope.path = OBJECT_PATH;`)(scope);
const node = Gio.DBusNodeInfo.new_for_xml(scope.xml);
const iface = node.lookup_interface('org.trelin.WindowList1');
if (!iface) {
    fail('no interface org.trelin.WindowList1');
} else {
    const signature = args => args.map(a => a.signature).join('');
    const methods = {
        GetWindows: ['', 'ta(tsubbbss)'],
        Activate: ['tu', ''],
        Minimize: ['t', ''],
        KeepCallerWindows: ['ii', ''],
    };
    for (const [name, [inArgs, outArgs]] of Object.entries(methods)) {
        const method = iface.lookup_method(name);
        if (!method)
            fail(`no method ${name}`);
        else if (signature(method.in_args) !== inArgs || signature(method.out_args) !== outArgs)
            fail(`${name} is (${signature(method.in_args)}) -> (${signature(method.out_args)})`);
    }
    const signal = iface.lookup_signal('WindowsChanged');
    if (!signal || signature(signal.args) !== 'ta(tsubbbss)')
        fail('no signal WindowsChanged(ta(tsubbbss))');
}
if (scope.name !== 'org.trelin.WindowList' || scope.path !== '/org/trelin/WindowList')
    fail(`bus name ${scope.name}, path ${scope.path}`);

if (failures === 0)
    print('ok');
imports.system.exit(failures === 0 ? 0 : 1);
