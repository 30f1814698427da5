// Keys a write never changes on the device, and why. Pure: node tests use it.
// The core leaves the xx… families out of every write; the device keeps `td`
// as its hardware's own. Such keys are shown read-only with the reason and are
// never counted as written or as waiting to be written.

const NOT_SENT = ['xxlt', 'xxrt', 'xxpg', 'xxds'];
// Lines of the read exchange itself, never given back as parameters.
const FRAMING = ['bc', 'ec'];

export const FIXED_REASONS = {
  hardware: 'Тип прибора задан самим прибором: запись его не меняет',
  notSent: 'Ядро не передаёт этот параметр в прибор при записи',
  framing: 'Служебная строка обмена: в прибор не записывается',
};

// Why a write cannot change `key` on the device, or '' when it can.
export function fixedReason(key) {
  const k = key.toLowerCase();
  if (k === 'td') return FIXED_REASONS.hardware;
  if (FRAMING.includes(k)) return FIXED_REASONS.framing;
  if (k.length > 4 && NOT_SENT.some((p) => k.startsWith(p))) return FIXED_REASONS.notSent;
  return '';
}

export const isWrittenKey = (key) => fixedReason(key) === '';
