// How the core treats some keys, mirrored for the table's notes.

const NOT_WRITTEN = ['xxlt', 'xxrt', 'xxpg', 'xxds'];

// The core skips these when it writes the configuration to the device.
export const notWrittenToDevice = (key) => key.length >= 4 && NOT_WRITTEN.some((p) => key.startsWith(p));
