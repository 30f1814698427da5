// Device types offered for "load template"; any other type code may be typed.
// The core reads the template devs/<TYPE>.ini beside the program.
export const DEVICE_TYPES = ['N2008', 'N2016', 'N2032', 'N4064', 'C1002', 'C1004LT'];
