// Register map of the dual-path STV0910 demodulator (960 entries, table order; P1_ and P2_ name
// the two demodulator paths).
// Names keep their trailing blanks: they belong to the name shown to the user.
#include "hwaccess/regmaps/RegisterMaps.h"

namespace hw {

// Pairs each register name with its 16-bit bus address and a flag that is false in every entry, as
// one constant, brace-initialized table of RegisterContent. Rows are not sorted by address (the
// FSK block at 0xF170 follows 0xF1E2, and the EQUAQ rows follow the EQUAI rows), so a lookup by
// address has to scan rather than binary-search. The two paths use matching blocks at different
// offsets: the demodulator blocks start at 0xF200 and 0xF400, and NBITER at 0xFAC0 and 0xFA00. An
// exact name match must include any trailing blanks. Adding a row without raising 960 stops the
// build.
const std::array<RegisterContent, 960> STV0910Registers = {{
    {"MID", 0xF100, false},  // 0
    {"DID", 0xF101, false},  // 1
    {"DACR1", 0xF113, false},  // 2
    {"DACR2", 0xF114, false},  // 3
    {"PADCFG", 0xF11A, false},  // 4
    {"OUTCFG2", 0xF11B, false},  // 5
    {"OUTCFG", 0xF11C, false},  // 6
    {"IRQSTATUS3", 0xF120, false},  // 7
    {"IRQSTATUS2", 0xF121, false},  // 8
    {"IRQSTATUS1", 0xF122, false},  // 9
    {"IRQSTATUS0", 0xF123, false},  // 10
    {"IRQMASK3", 0xF124, false},  // 11
    {"IRQMASK2", 0xF125, false},  // 12
    {"IRQMASK1", 0xF126, false},  // 13
    {"IRQMASK0", 0xF127, false},  // 14
    {"I2CCFG", 0xF129, false},  // 15
    {"P1_I2CRPT", 0xF12A, false},  // 16
    {"P2_I2CRPT", 0xF12B, false},  // 17
    {"GPIO0CFG", 0xF140, false},  // 18
    {"GPIO1CFG", 0xF141, false},  // 19
    {"GPIO2CFG", 0xF142, false},  // 20
    {"GPIO3CFG", 0xF143, false},  // 21
    {"GPIO4CFG", 0xF144, false},  // 22
    {"GPIO5CFG", 0xF145, false},  // 23
    {"GPIO6CFG", 0xF146, false},  // 24
    {"GPIO7CFG", 0xF147, false},  // 25
    {"GPIO8CFG", 0xF148, false},  // 26
    {"GPIO9CFG", 0xF149, false},  // 27
    {"GPIO10CFG", 0xF14A, false},  // 28
    {"GPIO11CFG", 0xF14B, false},  // 29
    {"GPIO12CFG", 0xF14C, false},  // 30
    {"GPIO13CFG", 0xF14D, false},  // 31
    {"GPIO14CFG", 0xF14E, false},  // 32
    {"GPIO15CFG", 0xF14F, false},  // 33
    {"GPIO16CFG", 0xF150, false},  // 34
    {"GPIO17CFG", 0xF151, false},  // 35
    {"GPIO18CFG", 0xF152, false},  // 36
    {"GPIO19CFG", 0xF153, false},  // 37
    {"GPIO20CFG", 0xF154, false},  // 38
    {"GPIO21CFG", 0xF155, false},  // 39
    {"GPIO22CFG", 0xF156, false},  // 40
    {"STRSTATUS1", 0xF16A, false},  // 41
    {"STRSTATUS2", 0xF16B, false},  // 42
    {"STRSTATUS3", 0xF16C, false},  // 43
    {"NCOARSE", 0xF1B3, false},  // 44
    {"NCOARSE1", 0xF1B4, false},  // 45
    {"NCOARSE2", 0xF1B5, false},  // 46
    {"SYNTCTRL", 0xF1B6, false},  // 47
    {"FILTCTRL", 0xF1B7, false},  // 48
    {"PLLSTAT", 0xF1B8, false},  // 49
    {"STOPCLK1", 0xF1C2, false},  // 50
    {"STOPCLK2", 0xF1C3, false},  // 51
    {"PREGCTL", 0xF1C8, false},  // 52
    {"TSTTNR0", 0xF1DF, false},  // 53
    {"TSTTNR1", 0xF1E0, false},  // 54
    {"TSTTNR2", 0xF1E1, false},  // 55
    {"TSTTNR3", 0xF1E2, false},  // 56
    {"FSKTFC2", 0xF170, false},  // 57
    {"FSKTFC1", 0xF171, false},  // 58
    {"FSKTFC0", 0xF172, false},  // 59
    {"FSKTDELTAF1", 0xF173, false},  // 60
    {"FSKTDELTAF0", 0xF174, false},  // 61
    {"FSKTCTRL", 0xF175, false},  // 62
    {"FSKRFC2", 0xF176, false},  // 63
    {"FSKRFC1", 0xF177, false},  // 64
    {"FSKRFC0", 0xF178, false},  // 65
    {"FSKRK1", 0xF179, false},  // 66
    {"FSKRK2", 0xF17A, false},  // 67
    {"FSKRAGCR", 0xF17B, false},  // 68
    {"FSKRAGC", 0xF17C, false},  // 69
    {"FSKRALPHA", 0xF17D, false},  // 70
    {"FSKRPLTH1", 0xF17E, false},  // 71
    {"FSKRPLTH0", 0xF17F, false},  // 72
    {"FSKRDF1", 0xF180, false},  // 73
    {"FSKRDF0", 0xF181, false},  // 74
    {"FSKRSTEPP", 0xF182, false},  // 75
    {"FSKRSTEPM", 0xF183, false},  // 76
    {"FSKRDET1", 0xF184, false},  // 77
    {"FSKRDET0", 0xF185, false},  // 78
    {"FSKRDTH1", 0xF186, false},  // 79
    {"FSKRDTH0", 0xF187, false},  // 80
    {"FSKRLOSS", 0xF188, false},  // 81
    {"P2_IQCONST", 0xF200, false},  // 82
    {"P2_NOSCFG", 0xF201, false},  // 83
    {"P2_ISYMB", 0xF202, false},  // 84
    {"P2_QSYMB", 0xF203, false},  // 85
    {"P2_AGC1CFG", 0xF204, false},  // 86
    {"P2_AGC1CN", 0xF206, false},  // 87
    {"P2_AGC1REF", 0xF207, false},  // 88
    {"P2_IDCCOMP", 0xF208, false},  // 89
    {"P2_QDCCOMP", 0xF209, false},  // 90
    {"P2_POWERI", 0xF20A, false},  // 91
    {"P2_POWERQ", 0xF20B, false},  // 92
    {"P2_AGC1AMM", 0xF20C, false},  // 93
    {"P2_AGC1QUAD", 0xF20D, false},  // 94
    {"P2_AGCIQIN1", 0xF20E, false},  // 95
    {"P2_AGCIQIN0", 0xF20F, false},  // 96
    {"P2_DEMOD", 0xF210, false},  // 97
    {"P2_DMDMODCOD", 0xF211, false},  // 98
    {"P2_DSTATUS ", 0xF212, false},  // 99
    {"P2_DSTATUS2", 0xF213, false},  // 100
    {"P2_DMDCFGMD", 0xF214, false},  // 101
    {"P2_DMDCFG2", 0xF215, false},  // 102
    {"P2_DMDISTATE", 0xF216, false},  // 103
    {"P2_DMDT0M", 0xF217, false},  // 104
    {"P2_DMDSTATE", 0xF21B, false},  // 105
    {"P2_DMDFLYW", 0xF21C, false},  // 106
    {"P2_DSTATUS3", 0xF21D, false},  // 107
    {"P2_DMDCFG3", 0xF21E, false},  // 108
    {"P2_DMDCFG4", 0xF21F, false},  // 109
    {"P2_CORRELMANT", 0xF220, false},  // 110
    {"P2_CORRELABS", 0xF221, false},  // 111
    {"P2_CORRELEXP", 0xF222, false},  // 112
    {"P2_PLHMODCOD", 0xF224, false},  // 113
    {"P2_DMDREG", 0xF225, false},  // 114
    {"P2_AGCNADJ", 0xF226, false},  // 115
    {"P2_AGCKS", 0xF227, false},  // 116
    {"P2_AGCKQ", 0xF228, false},  // 117
    {"P2_AGCK8", 0xF229, false},  // 118
    {"P2_AGCK16", 0xF22A, false},  // 119
    {"P2_AGCK32", 0xF22B, false},  // 120
    {"P2_AGC2O", 0xF22C, false},  // 121
    {"P2_AGC2REF", 0xF22D, false},  // 122
    {"P2_AGC1ADJ", 0xF22E, false},  // 123
    {"P2_AGCRSADJ", 0xF22F, false},  // 124
    {"P2_AGCRQADJ", 0xF230, false},  // 125
    {"P2_AGCR8ADJ", 0xF231, false},  // 126
    {"P2_AGCR1ADJ", 0xF232, false},  // 127
    {"P2_AGCR2ADJ", 0xF233, false},  // 128
    {"P2_AGCR3ADJ", 0xF234, false},  // 129
    {"P2_AGCREFADJ", 0xF235, false},  // 130
    {"P2_AGC2I1", 0xF236, false},  // 131
    {"P2_AGC2I0", 0xF237, false},  // 132
    {"P2_CARCFG", 0xF238, false},  // 133
    {"P2_ACLC", 0xF239, false},  // 134
    {"P2_BCLC", 0xF23A, false},  // 135
    {"P2_ACLCS2", 0xF23B, false},  // 136
    {"P2_BCLCS2", 0xF23C, false},  // 137
    {"P2_CARFREQ", 0xF23D, false},  // 138
    {"P2_CARHDR", 0xF23E, false},  // 139
    {"P2_LDT", 0xF23F, false},  // 140
    {"P2_LDT2", 0xF240, false},  // 141
    {"P2_CFRICFG", 0xF241, false},  // 142
    {"P2_CFRUP1", 0xF242, false},  // 143
    {"P2_CFRUP0", 0xF243, false},  // 144
    {"P2_CFRIBASE1", 0xF244, false},  // 145
    {"P2_CFRIBASE0", 0xF245, false},  // 146
    {"P2_CFRLOW1", 0xF246, false},  // 147
    {"P2_CFRLOW0", 0xF247, false},  // 148
    {"P2_CFRINIT1", 0xF248, false},  // 149
    {"P2_CFRINIT0", 0xF249, false},  // 150
    {"P2_CFRINC1", 0xF24A, false},  // 151
    {"P2_CFRINC0", 0xF24B, false},  // 152
    {"P2_CFR2", 0xF24C, false},  // 153
    {"P2_CFR1", 0xF24D, false},  // 154
    {"P2_CFR0", 0xF24E, false},  // 155
    {"P2_LDI", 0xF24F, false},  // 156
    {"P2_TMGCFG", 0xF250, false},  // 157
    {"P2_RTC", 0xF251, false},  // 158
    {"P2_RTCS2", 0xF252, false},  // 159
    {"P2_TMGTHRISE", 0xF253, false},  // 160
    {"P2_TMGTHFALL", 0xF254, false},  // 161
    {"P2_SFRUPRATIO", 0xF255, false},  // 162
    {"P2_SFRLOWRATIO", 0xF256, false},  // 163
    {"P2_KTTMG", 0xF257, false},  // 164
    {"P2_KREFTMG", 0xF258, false},  // 165
    {"P2_SFRSTEP", 0xF259, false},  // 166
    {"P2_TMGCFG2", 0xF25A, false},  // 167
    {"P2_KREFTMG2", 0xF25B, false},  // 168
    {"P2_TMGCFG3", 0xF25D, false},  // 169
    {"P2_SFRINIT1", 0xF25E, false},  // 170
    {"P2_SFRINIT0", 0xF25F, false},  // 171
    {"P2_SFRUP1", 0xF260, false},  // 172
    {"P2_SFRUP0", 0xF261, false},  // 173
    {"P2_SFRLOW1", 0xF262, false},  // 174
    {"P2_SFRLOW0", 0xF263, false},  // 175
    {"P2_SFR3", 0xF264, false},  // 176
    {"P2_SFR2", 0xF265, false},  // 177
    {"P2_SFR1", 0xF266, false},  // 178
    {"P2_SFR0 ", 0xF267, false},  // 179
    {"P2_TMGREG2", 0xF268, false},  // 180
    {"P2_TMGREG1", 0xF269, false},  // 181
    {"P2_TMGREG0 ", 0xF26A, false},  // 182
    {"P2_TMGLOCK1", 0xF26B, false},  // 183
    {"P2_TMGLOCK0", 0xF26C, false},  // 184
    {"P2_TMGOBS", 0xF26D, false},  // 185
    {"P2_EQUALCFG", 0xF26F, false},  // 186
    {"P2_EQUAI1", 0xF270, false},  // 187
    {"P2_EQUAI2", 0xF272, false},  // 188
    {"P2_EQUAI3", 0xF274, false},  // 189
    {"P2_EQUAI4", 0xF276, false},  // 190
    {"P2_EQUAI5", 0xF278, false},  // 191
    {"P2_EQUAI6", 0xF27A, false},  // 192
    {"P2_EQUAI7", 0xF27C, false},  // 193
    {"P2_EQUAI8", 0xF27E, false},  // 194
    {"P2_EQUAQ1", 0xF271, false},  // 195
    {"P2_EQUAQ2", 0xF273, false},  // 196
    {"P2_EQUAQ3", 0xF275, false},  // 197
    {"P2_EQUAQ4", 0xF277, false},  // 198
    {"P2_EQUAQ5", 0xF279, false},  // 199
    {"P2_EQUAQ6", 0xF27B, false},  // 200
    {"P2_EQUAQ7", 0xF27D, false},  // 201
    {"P2_EQUAQ8", 0xF27F, false},  // 202
    {"P2_NNOSDATAT1", 0xF280, false},  // 203
    {"P2_NNOSDATAT0", 0xF281, false},  // 204
    {"P2_NNOSDATA1", 0xF282, false},  // 205
    {"P2_NNOSDATA0", 0xF283, false},  // 206
    {"P2_NNOSPLHT1", 0xF284, false},  // 207
    {"P2_NNOSPLHT0", 0xF285, false},  // 208
    {"P2_NNOSPLH1", 0xF286, false},  // 209
    {"P2_NNOSPLH0", 0xF287, false},  // 210
    {"P2_NOSDATAT1", 0xF288, false},  // 211
    {"P2_NOSDATAT0", 0xF289, false},  // 212
    {"P2_NNOSFRAME1", 0xF28A, false},  // 213
    {"P2_NNOSFRAME0 ", 0xF28B, false},  // 214
    {"P2_NNOSRAD1 ", 0xF28C, false},  // 215
    {"P2_NNOSRAD0", 0xF28D, false},  // 216
    {"P2_NOSCFGF1", 0xF28E, false},  // 217
    {"P2_NOSCFGF2", 0xF28F, false},  // 218
    {"P2_CAR2CFG", 0xF290, false},  // 219
    {"P2_CFR2CFR1", 0xF291, false},  // 220
    {"P2_CAR3CFG", 0xF292, false},  // 221
    {"P2_CFR22", 0xF293, false},  // 222
    {"P2_CFR21", 0xF294, false},  // 223
    {"P2_CFR20", 0xF295, false},  // 224
    {"P2_ACLC2S2Q", 0xF297, false},  // 225
    {"P2_ACLC2S28", 0xF298, false},  // 226
    {"P2_ACLC2S216A", 0xF299, false},  // 227
    {"P2_ACLC2S232A", 0xF29A, false},  // 228
    {"P2_BCLC2S2Q", 0xF29C, false},  // 229
    {"P2_BCLC2S28", 0xF29D, false},  // 230
    {"P2_BCLC2S216A", 0xF29E, false},  // 231
    {"P2_BCLC2S232A", 0xF29F, false},  // 232
    {"P2_PLROOT2", 0xF2AC, false},  // 233
    {"P2_PLROOT1", 0xF2AD, false},  // 234
    {"P2_PLROOT0 ", 0xF2AE, false},  // 235
    {"P2_MODCODLST1", 0xF2B1, false},  // 236
    {"P2_MODCODLST2", 0xF2B2, false},  // 237
    {"P2_MODCODLST3", 0xF2B3, false},  // 238
    {"P2_MODCODLST4", 0xF2B4, false},  // 239
    {"P2_MODCODLST5", 0xF2B5, false},  // 240
    {"P2_MODCODLST6", 0xF2B6, false},  // 241
    {"P2_MODCODLST7", 0xF2B7, false},  // 242
    {"P2_MODCODLST8", 0xF2B8, false},  // 243
    {"P2_MODCODLST9", 0xF2B9, false},  // 244
    {"P2_MODCODLSTA", 0xF2BA, false},  // 245
    {"P2_MODCODLSTB", 0xF2BB, false},  // 246
    {"P2_MODCODLSTC", 0xF2BC, false},  // 247
    {"P2_MODCODLSTD", 0xF2BD, false},  // 248
    {"P2_MODCODLSTE", 0xF2BE, false},  // 249
    {"P2_MODCODLSTF", 0xF2BF, false},  // 250
    {"P2_GAUSSR0", 0xF2C0, false},  // 251
    {"P2_CCIR0", 0xF2C1, false},  // 252
    {"P2_CCIQUANT", 0xF2C2, false},  // 253
    {"P2_CCITHRES", 0xF2C3, false},  // 254
    {"P2_CCIACC", 0xF2C4, false},  // 255
    {"P2_DSTATUS4", 0xF2C5, false},  // 256
    {"P2_DMDRESCFG", 0xF2C6, false},  // 257
    {"P2_DMDRESADR", 0xF2C7, false},  // 258
    {"P2_DMDRESDATA7", 0xF2C8, false},  // 259
    {"P2_DMDRESDATA6", 0xF2C9, false},  // 260
    {"P2_DMDRESDATA5", 0xF2CA, false},  // 261
    {"P2_DMDRESDATA4", 0xF2CB, false},  // 262
    {"P2_DMDRESDATA3", 0xF2CC, false},  // 263
    {"P2_DMDRESDATA2", 0xF2CD, false},  // 264
    {"P2_DMDRESDATA1", 0xF2CE, false},  // 265
    {"P2_DMDRESDATA0", 0xF2CF, false},  // 266
    {"P2_FFEI1", 0xF2D0, false},  // 267
    {"P2_FFEI2", 0xF2D2, false},  // 268
    {"P2_FFEI3", 0xF2D4, false},  // 269
    {"P2_FFEI4", 0xF2D6, false},  // 270
    {"P2_FFEQ1", 0xF2D1, false},  // 271
    {"P2_FFEQ2", 0xF2D3, false},  // 272
    {"P2_FFEQ3", 0xF2D5, false},  // 273
    {"P2_FFEQ4", 0xF2D7, false},  // 274
    {"P2_FFECFG", 0xF2D8, false},  // 275
    {"P2_SMAPCOEF7", 0xF300, false},  // 276
    {"P2_SMAPCOEF6", 0xF301, false},  // 277
    {"P2_SMAPCOEF5", 0xF302, false},  // 278
    {"P2_SMAPCOEF4", 0xF303, false},  // 279
    {"P2_SMAPCOEF3", 0xF304, false},  // 280
    {"P2_SMAPCOEF2", 0xF305, false},  // 281
    {"P2_SMAPCOEF1", 0xF306, false},  // 282
    {"P2_SMAPCOEF0", 0xF307, false},  // 283
    {"P2_NOSTHRES1", 0xF309, false},  // 284
    {"P2_NOSTHRES2", 0xF30A, false},  // 285
    {"P2_NOSDIFF1 ", 0xF30B, false},  // 286
    {"P2_RAINFADE ", 0xF30C, false},  // 287
    {"P2_NOSRAMCFG ", 0xF30D, false},  // 288
    {"P2_NOSRAMPOS ", 0xF30E, false},  // 289
    {"P2_NOSRAMVAL ", 0xF30F, false},  // 290
    {"P2_DMDPLHSTAT", 0xF320, false},  // 291
    {"P2_LOCKTIME3", 0xF322, false},  // 292
    {"P2_LOCKTIME2", 0xF323, false},  // 293
    {"P2_LOCKTIME1", 0xF324, false},  // 294
    {"P2_LOCKTIME0", 0xF325, false},  // 295
    {"P2_TNRCFG2", 0xF2E1, false},  // 296
    {"P2_VITSCALE", 0xF332, false},  // 297
    {"P2_FECM", 0xF333, false},  // 298
    {"P2_VTH12 ", 0xF334, false},  // 299
    {"P2_VTH23", 0xF335, false},  // 300
    {"P2_VTH34", 0xF336, false},  // 301
    {"P2_VTH56", 0xF337, false},  // 302
    {"P2_VTH67", 0xF338, false},  // 303
    {"P2_VTH78", 0xF339, false},  // 304
    {"P2_VITCURPUN", 0xF33A, false},  // 305
    {"P2_VERROR", 0xF33B, false},  // 306
    {"P2_PRVIT", 0xF33C, false},  // 307
    {"P2_VAVSRVIT", 0xF33D, false},  // 308
    {"P2_VSTATUSVIT", 0xF33E, false},  // 309
    {"P2_VTHINUSE", 0xF33F, false},  // 310
    {"P2_KDIV12", 0xF340, false},  // 311
    {"P2_KDIV23", 0xF341, false},  // 312
    {"P2_KDIV34", 0xF342, false},  // 313
    {"P2_KDIV56", 0xF343, false},  // 314
    {"P2_KDIV67", 0xF344, false},  // 315
    {"P2_KDIV78", 0xF345, false},  // 316
    {"P2_PDELCTRL0", 0xF34F, false},  // 317
    {"P2_PDELCTRL1", 0xF350, false},  // 318
    {"P2_PDELCTRL2", 0xF351, false},  // 319
    {"P2_HYSTTHRESH", 0xF354, false},  // 320
    {"P2_ISIENTRY", 0xF35E, false},  // 321
    {"P2_ISIBITENA ", 0xF35F, false},  // 322
    {"P2_MATSTR1", 0xF360, false},  // 323
    {"P2_MATSTR0", 0xF361, false},  // 324
    {"P2_UPLSTR1", 0xF362, false},  // 325
    {"P2_UPLSTR0", 0xF363, false},  // 326
    {"P2_DFLSTR1", 0xF364, false},  // 327
    {"P2_DFLSTR0 ", 0xF365, false},  // 328
    {"P2_SYNCSTR ", 0xF366, false},  // 329
    {"P2_SYNCDSTR1", 0xF367, false},  // 330
    {"P2_SYNCDSTR0", 0xF368, false},  // 331
    {"P2_PDELSTATUS1", 0xF369, false},  // 332
    {"P2_PDELSTATUS2", 0xF36A, false},  // 333
    {"P2_BBFCRCKO1", 0xF36B, false},  // 334
    {"P2_BBFCRCKO0", 0xF36C, false},  // 335
    {"P2_UPCRCKO1 ", 0xF36D, false},  // 336
    {"P2_UPCRCKO0", 0xF36E, false},  // 337
    {"P2_PDELCTRL3", 0xF36F, false},  // 338
    {"P2_NBITER_NF1", 0xFAC0, false},  // 339
    {"P2_NBITER_NF2", 0xFAC1, false},  // 340
    {"P2_NBITER_NF3", 0xFAC2, false},  // 341
    {"P2_NBITER_NF4", 0xFAC3, false},  // 342
    {"P2_NBITER_NF5", 0xFAC4, false},  // 343
    {"P2_NBITER_NF6", 0xFAC5, false},  // 344
    {"P2_NBITER_NF7", 0xFAC6, false},  // 345
    {"P2_NBITER_NF8", 0xFAC7, false},  // 346
    {"P2_NBITER_NF9", 0xFAC8, false},  // 347
    {"P2_NBITER_NF10", 0xFAC9, false},  // 348
    {"P2_NBITER_NF11", 0xFACA, false},  // 349
    {"P2_NBITER_NF12", 0xFACB, false},  // 350
    {"P2_NBITER_NF13", 0xFACC, false},  // 351
    {"P2_NBITER_NF14", 0xFACD, false},  // 352
    {"P2_NBITER_NF15", 0xFACE, false},  // 353
    {"P2_NBITER_NF16", 0xFACF, false},  // 354
    {"P2_NBITER_NF17 ", 0xFAD0, false},  // 355
    {"P2_NBITER_NF18", 0xFAD1, false},  // 356
    {"P2_NBITER_NF19", 0xFAD2, false},  // 357
    {"P2_NBITER_NF20", 0xFAD3, false},  // 358
    {"P2_NBITER_NF21", 0xFAD4, false},  // 359
    {"P2_NBITER_NF22", 0xFAD5, false},  // 360
    {"P2_NBITER_NF23", 0xFAD6, false},  // 361
    {"P2_NBITER_NF24", 0xFAD7, false},  // 362
    {"P2_NBITER_NF25", 0xFAD8, false},  // 363
    {"P2_NBITER_NF26", 0xFAD9, false},  // 364
    {"P2_NBITER_NF27", 0xFADA, false},  // 365
    {"P2_NBITER_NF28", 0xFADB, false},  // 366
    {"P2_NBITER_SF1", 0xFADC, false},  // 367
    {"P2_NBITER_SF2", 0xFADD, false},  // 368
    {"P2_NBITER_SF3", 0xFADE, false},  // 369
    {"P2_NBITER_SF4", 0xFADF, false},  // 370
    {"P2_NBITER_SF5", 0xFAE0, false},  // 371
    {"P2_NBITER_SF6", 0xFAE1, false},  // 372
    {"P2_NBITER_SF7", 0xFAE2, false},  // 373
    {"P2_NBITER_SF8", 0xFAE3, false},  // 374
    {"P2_NBITER_SF9", 0xFAE4, false},  // 375
    {"P2_NBITER_SF10", 0xFAE5, false},  // 376
    {"GAINLLR_NF1", 0xFA40, false},  // 377
    {"GAINLLR_NF2", 0xFA41, false},  // 378
    {"GAINLLR_NF3", 0xFA42, false},  // 379
    {"GAINLLR_NF4", 0xFA43, false},  // 380
    {"GAINLLR_NF5", 0xFA44, false},  // 381
    {"GAINLLR_NF6", 0xFA45, false},  // 382
    {"GAINLLR_NF7", 0xFA46, false},  // 383
    {"GAINLLR_NF8", 0xFA47, false},  // 384
    {"GAINLLR_NF9", 0xFA48, false},  // 385
    {"GAINLLR_NF10", 0xFA49, false},  // 386
    {"GAINLLR_NF11", 0xFA4A, false},  // 387
    {"GAINLLR_NF12", 0xFA4B, false},  // 388
    {"GAINLLR_NF13", 0xFA4C, false},  // 389
    {"GAINLLR_NF14", 0xFA4D, false},  // 390
    {"GAINLLR_NF15", 0xFA4E, false},  // 391
    {"GAINLLR_NF16", 0xFA4F, false},  // 392
    {"GAINLLR_NF17", 0xFA50, false},  // 393
    {"GAINLLR_NF18", 0xFA51, false},  // 394
    {"GAINLLR_NF19", 0xFA52, false},  // 395
    {"GAINLLR_NF20", 0xFA53, false},  // 396
    {"GAINLLR_NF21", 0xFA54, false},  // 397
    {"GAINLLR_NF22", 0xFA55, false},  // 398
    {"GAINLLR_NF23", 0xFA56, false},  // 399
    {"GAINLLR_NF24", 0xFA57, false},  // 400
    {"GAINLLR_NF25", 0xFA58, false},  // 401
    {"GAINLLR_NF26", 0xFA59, false},  // 402
    {"GAINLLR_NF27", 0xFA5A, false},  // 403
    {"GAINLLR_NF28", 0xFA5B, false},  // 404
    {"GAINLLR_SF1", 0xFA5C, false},  // 405
    {"GAINLLR_SF2", 0xFA5D, false},  // 406
    {"GAINLLR_SF3", 0xFA5E, false},  // 407
    {"GAINLLR_SF4", 0xFA5F, false},  // 408
    {"GAINLLR_SF5", 0xFA60, false},  // 409
    {"GAINLLR_SF6", 0xFA61, false},  // 410
    {"GAINLLR_SF7", 0xFA62, false},  // 411
    {"GAINLLR_SF8", 0xFA63, false},  // 412
    {"GAINLLR_SF9", 0xFA64, false},  // 413
    {"GAINLLR_SF10", 0xFA65, false},  // 414
    {"GAINLLR_SF12", 0xFA66, false},  // 415
    {"GAINLLR_SF13", 0xFA67, false},  // 416
    {"GAINLLR_SF14", 0xFA68, false},  // 417
    {"GAINLLR_SF15", 0xFA69, false},  // 418
    {"GAINLLR_SF16", 0xFA6A, false},  // 419
    {"GAINLLR_SF18", 0xFA6B, false},  // 420
    {"GAINLLR_SF19", 0xFA6C, false},  // 421
    {"GAINLLR_SF20", 0xFA6D, false},  // 422
    {"GAINLLR_SF21", 0xFA6E, false},  // 423
    {"GAINLLR_SF22", 0xFA6F, false},  // 424
    {"GAINLLR_SF24", 0xFA70, false},  // 425
    {"GAINLLR_SF25", 0xFA71, false},  // 426
    {"GAINLLR_SF26", 0xFA72, false},  // 427
    {"GAINLLR_SF27", 0xFA73, false},  // 428
    {"CFGEXT", 0xFA80, false},  // 429
    {"GENCFG ", 0xFA86, false},  // 430
    {"LDPCERR1", 0xFA96, false},  // 431
    {"LDPCERR0", 0xFA97, false},  // 432
    {"BCHERR", 0xFA98, false},  // 433
    {"P2_MAXEXTRAITER", 0xFAB6, false},  // 434
    {"P2_STATUSITER", 0xFABE, false},  // 435
    {"P2_STATUSMAXITER", 0xFABF, false},  // 436
    {"P2_NBITER_SF12", 0xFAE6, false},  // 437
    {"P2_NBITER_SF13", 0xFAE7, false},  // 438
    {"P2_NBITER_SF14", 0xFAE8, false},  // 439
    {"P2_NBITER_SF15", 0xFAE9, false},  // 440
    {"P2_NBITER_SF16", 0xFAEA, false},  // 441
    {"P2_NBITER_SF18", 0xFAEB, false},  // 442
    {"P2_NBITER_SF19", 0xFAEC, false},  // 443
    {"P2_NBITER_SF20", 0xFAED, false},  // 444
    {"P2_NBITER_SF21", 0xFAEE, false},  // 445
    {"P2_NBITER_SF22", 0xFAEF, false},  // 446
    {"P2_NBITER_SF24", 0xFAF0, false},  // 447
    {"P2_NBITER_SF25", 0xFAF1, false},  // 448
    {"P2_NBITER_SF26", 0xFAF2, false},  // 449
    {"P2_NBITER_SF27", 0xFAF3, false},  // 450
    {"P2_TSSTATEM", 0xF370, false},  // 451
    {"P2_TSSTATEL", 0xF371, false},  // 452
    {"P2_TSCFGH", 0xF372, false},  // 453
    {"P2_TSCFGM", 0xF373, false},  // 454
    {"P2_TSCFGL", 0xF374, false},  // 455
    {"P2_TSSYNC", 0xF375, false},  // 456
    {"P2_TSINSDELH", 0xF376, false},  // 457
    {"P2_TSINSDELM", 0xF377, false},  // 458
    {"P2_TSINSDELL", 0xF378, false},  // 459
    {"P2_TSDIVN", 0xF379, false},  // 460
    {"P2_TSCFG4", 0xF37A, false},  // 461
    {"P2_TSSPEED", 0xF380, false},  // 462
    {"P2_TSSTATUS", 0xF381, false},  // 463
    {"P2_TSSTATUS2", 0xF382, false},  // 464
    {"P2_TSBITRATE1", 0xF383, false},  // 465
    {"P2_TSBITRATE0", 0xF384, false},  // 466
    {"P2_TSPACKLEN1", 0xF385, false},  // 467
    {"P2_TSDLY2", 0xF389, false},  // 468
    {"P2_TSDLY1", 0xF38A, false},  // 469
    {"P2_TSDLY0", 0xF38B, false},  // 470
    {"P2_TSNPDAV", 0xF38C, false},  // 471
    {"P2_TSBUFSTAT2", 0xF38D, false},  // 472
    {"P2_TSBUFSTAT1", 0xF38E, false},  // 473
    {"P2_TSBUFSTAT0", 0xF38F, false},  // 474
    {"P2_TSDEBUGL", 0xF391, false},  // 475
    {"P2_TSDLYSET2", 0xF392, false},  // 476
    {"P2_TSDLYSET1", 0xF393, false},  // 477
    {"P2_TSDLYSET0", 0xF394, false},  // 478
    {"P2_ERRCTRL1", 0xF398, false},  // 479
    {"P2_ERRCTRL2", 0xF39C, false},  // 480
    {"P2_ERRCNT12", 0xF399, false},  // 481
    {"P2_ERRCNT11", 0xF39A, false},  // 482
    {"P2_ERRCNT10", 0xF39B, false},  // 483
    {"P2_ERRCNT22", 0xF39D, false},  // 484
    {"P2_ERRCNT21", 0xF39E, false},  // 485
    {"P2_ERRCNT20", 0xF39F, false},  // 486
    {"P2_FECSPY", 0xF3A0, false},  // 487
    {"P2_FSPYCFG", 0xF3A1, false},  // 488
    {"P2_FSPYDATA", 0xF3A2, false},  // 489
    {"P2_FSPYOUT", 0xF3A3, false},  // 490
    {"P2_FSTATUS", 0xF3A4, false},  // 491
    {"P2_FBERCPT4", 0xF3A8, false},  // 492
    {"P2_FBERCPT3", 0xF3A9, false},  // 493
    {"P2_FBERCPT2", 0xF3AA, false},  // 494
    {"P2_FBERCPT1", 0xF3AB, false},  // 495
    {"P2_FBERCPT0", 0xF3AC, false},  // 496
    {"P2_FBERERR2", 0xF3AD, false},  // 497
    {"P2_FBERERR1", 0xF3AE, false},  // 498
    {"P2_FBERERR0 ", 0xF3AF, false},  // 499
    {"P2_FSPYBER", 0xF3B2, false},  // 500
    {"P2_SFERROR", 0xF3C1, false},  // 501
    {"P2_SFECSTATUS ", 0xF3C3, false},  // 502
    {"P2_SFKDIV12 ", 0xF3C4, false},  // 503
    {"P2_SFKDIV23 ", 0xF3C5, false},  // 504
    {"P2_SFKDIV34 ", 0xF3C6, false},  // 505
    {"P2_SFKDIV56 ", 0xF3C7, false},  // 506
    {"P2_SFKDIV67 ", 0xF3C8, false},  // 507
    {"P2_SFKDIV78 ", 0xF3C9, false},  // 508
    {"P2_SFSTATUS ", 0xF3CC, false},  // 509
    {"P2_SFDLYSET2", 0xF3D0, false},  // 510
    {"P2_SFERRCTRL ", 0xF3D8, false},  // 511
    {"P2_SFERRCNT2 ", 0xF3D9, false},  // 512
    {"P2_SFERRCNT1 ", 0xF3DA, false},  // 513
    {"P2_SFERRCNT0 ", 0xF3DB, false},  // 514
    {"P2_DISIRQCFG  ", 0xF740, false},  // 515
    {"P2_DISIRQSTAT  ", 0xF741, false},  // 516
    {"P2_DISTXCFG  ", 0xF742, false},  // 517
    {"P2_DISTXSTATUS ", 0xF743, false},  // 518
    {"P2_DISTXBYTES  ", 0xF744, false},  // 519
    {"P2_DISTXFIFO  ", 0xF745, false},  // 520
    {"P2_DISTXF22 ", 0xF746, false},  // 521
    {"P2_DISTIMEOCFG ", 0xF748, false},  // 522
    {"P2_DISTIMEOUT ", 0xF749, false},  // 523
    {"P2_DISRXCFG  ", 0xF74A, false},  // 524
    {"P2_DISRXSTAT1 ", 0xF74B, false},  // 525
    {"P2_DISRXSTAT0 ", 0xF74C, false},  // 526
    {"P2_DISRXBYTES   ", 0xF74D, false},  // 527
    {"P2_DISRXPARITY1  ", 0xF74E, false},  // 528
    {"P2_DISRXPARITY0 ", 0xF74F, false},  // 529
    {"P2_DISRXFIFO  ", 0xF750, false},  // 530
    {"P2_DISRXDC1  ", 0xF751, false},  // 531
    {"P2_DISRXDC0  ", 0xF752, false},  // 532
    {"P2_DISRXF221 ", 0xF754, false},  // 533
    {"P2_DISRXF220 ", 0xF755, false},  // 534
    {"P2_DISRXF100 ", 0xF756, false},  // 535
    {"P2_DISRXSHORT22K ", 0xF75C, false},  // 536
    {"P2_ACRPRESC ", 0x0F5E, false},  // 537
    {"P2_ACRDIV ", 0xF75F, false},  // 538
    {"P1_IQCONST", 0xF400, false},  // 539
    {"P1_NOSCFG", 0xF401, false},  // 540
    {"P1_ISYMB", 0xF402, false},  // 541
    {"P1_QSYMB", 0xF403, false},  // 542
    {"P1_AGC1CFG", 0xF404, false},  // 543
    {"P1_AGC1CN", 0xF406, false},  // 544
    {"P1_AGC1REF", 0xF407, false},  // 545
    {"P1_IDCCOMP", 0xF408, false},  // 546
    {"P1_QDCCOMP", 0xF409, false},  // 547
    {"P1_POWERI", 0xF40A, false},  // 548
    {"P1_POWERQ", 0xF40B, false},  // 549
    {"P1_AGC1AMM", 0xF40C, false},  // 550
    {"P1_AGC1QUAD", 0xF40D, false},  // 551
    {"P1_AGCIQIN1", 0xF40E, false},  // 552
    {"P1_AGCIQIN0", 0xF40F, false},  // 553
    {"P1_DEMOD", 0xF410, false},  // 554
    {"P1_DMDMODCOD", 0xF411, false},  // 555
    {"P1_DSTATUS ", 0xF412, false},  // 556
    {"P1_DSTATUS2", 0xF413, false},  // 557
    {"P1_DMDCFGMD", 0xF414, false},  // 558
    {"P1_DMDCFG2", 0xF415, false},  // 559
    {"P1_DMDISTATE", 0xF416, false},  // 560
    {"P1_DMDT0M", 0xF417, false},  // 561
    {"P1_DMDSTATE", 0xF41B, false},  // 562
    {"P1_DMDFLYW", 0xF41C, false},  // 563
    {"P1_DSTATUS3", 0xF41D, false},  // 564
    {"P1_DMDCFG3", 0xF41E, false},  // 565
    {"P1_DMDCFG4", 0xF41F, false},  // 566
    {"P1_CORRELMANT", 0xF420, false},  // 567
    {"P1_CORRELABS", 0xF421, false},  // 568
    {"P1_CORRELEXP", 0xF422, false},  // 569
    {"P1_PLHMODCOD", 0xF424, false},  // 570
    {"P1_DMDREG", 0xF425, false},  // 571
    {"P1_AGCNADJ", 0xF426, false},  // 572
    {"P1_AGCKS", 0xF427, false},  // 573
    {"P1_AGCKQ", 0xF428, false},  // 574
    {"P1_AGCK8", 0xF429, false},  // 575
    {"P1_AGCK16", 0xF42A, false},  // 576
    {"P1_AGCK32", 0xF42B, false},  // 577
    {"P1_AGC2O", 0xF42C, false},  // 578
    {"P1_AGC2REF", 0xF42D, false},  // 579
    {"P1_AGC1ADJ", 0xF42E, false},  // 580
    {"P1_AGCRSADJ", 0xF42F, false},  // 581
    {"P1_AGCRQADJ", 0xF430, false},  // 582
    {"P1_AGCR8ADJ", 0xF431, false},  // 583
    {"P1_AGCR1ADJ", 0xF432, false},  // 584
    {"P1_AGCR2ADJ", 0xF433, false},  // 585
    {"P1_AGCR3ADJ", 0xF434, false},  // 586
    {"P1_AGCREFADJ", 0xF435, false},  // 587
    {"P1_AGC2I1", 0xF436, false},  // 588
    {"P1_AGC2I0", 0xF437, false},  // 589
    {"P1_CARCFG", 0xF438, false},  // 590
    {"P1_ACLC", 0xF439, false},  // 591
    {"P1_BCLC", 0xF43A, false},  // 592
    {"P1_ACLCS2", 0xF43B, false},  // 593
    {"P1_BCLCS2", 0xF43C, false},  // 594
    {"P1_CARFREQ", 0xF43D, false},  // 595
    {"P1_CARHDR", 0xF43E, false},  // 596
    {"P1_LDT", 0xF43F, false},  // 597
    {"P1_LDT2", 0xF440, false},  // 598
    {"P1_CFRICFG", 0xF441, false},  // 599
    {"P1_CFRUP1", 0xF442, false},  // 600
    {"P1_CFRUP0", 0xF443, false},  // 601
    {"P1_CFRIBASE1", 0xF444, false},  // 602
    {"P1_CFRIBASE0", 0xF445, false},  // 603
    {"P1_CFRLOW1", 0xF446, false},  // 604
    {"P1_CFRLOW0", 0xF447, false},  // 605
    {"P1_CFRINIT1", 0xF448, false},  // 606
    {"P1_CFRINIT0", 0xF449, false},  // 607
    {"P1_CFRINC1", 0xF44A, false},  // 608
    {"P1_CFRINC0", 0xF44B, false},  // 609
    {"P1_CFR2", 0xF44C, false},  // 610
    {"P1_CFR1", 0xF44D, false},  // 611
    {"P1_CFR0", 0xF44E, false},  // 612
    {"P1_LDI", 0xF44F, false},  // 613
    {"P1_TMGCFG", 0xF450, false},  // 614
    {"P1_RTC", 0xF451, false},  // 615
    {"P1_RTCS2", 0xF452, false},  // 616
    {"P1_TMGTHRISE", 0xF453, false},  // 617
    {"P1_TMGTHFALL", 0xF454, false},  // 618
    {"P1_SFRUPRATIO", 0xF455, false},  // 619
    {"P1_SFRLOWRATIO", 0xF456, false},  // 620
    {"P1_KTTMG", 0xF457, false},  // 621
    {"P1_KREFTMG", 0xF458, false},  // 622
    {"P1_SFRSTEP", 0xF459, false},  // 623
    {"P1_TMGCFG2", 0xF45A, false},  // 624
    {"P1_KREFTMG2", 0xF45B, false},  // 625
    {"P1_TMGCFG3", 0xF45D, false},  // 626
    {"P1_SFRINIT1", 0xF45E, false},  // 627
    {"P1_SFRINIT0", 0xF45F, false},  // 628
    {"P1_SFRUP1", 0xF460, false},  // 629
    {"P1_SFRUP0", 0xF461, false},  // 630
    {"P1_SFRLOW1", 0xF462, false},  // 631
    {"P1_SFRLOW0", 0xF463, false},  // 632
    {"P1_SFR3", 0xF464, false},  // 633
    {"P1_SFR2", 0xF465, false},  // 634
    {"P1_SFR1", 0xF466, false},  // 635
    {"P1_SFR0 ", 0xF467, false},  // 636
    {"P1_TMGREG2", 0xF468, false},  // 637
    {"P1_TMGREG1", 0xF469, false},  // 638
    {"P1_TMGREG0 ", 0xF46A, false},  // 639
    {"P1_TMGLOCK1", 0xF46B, false},  // 640
    {"P1_TMGLOCK0", 0xF46C, false},  // 641
    {"P1_TMGOBS", 0xF46D, false},  // 642
    {"P1_EQUALCFG", 0xF46F, false},  // 643
    {"P1_EQUAI1", 0xF470, false},  // 644
    {"P1_EQUAI2", 0xF472, false},  // 645
    {"P1_EQUAI3", 0xF474, false},  // 646
    {"P1_EQUAI4", 0xF476, false},  // 647
    {"P1_EQUAI5", 0xF478, false},  // 648
    {"P1_EQUAI6", 0xF47A, false},  // 649
    {"P1_EQUAI7", 0xF47C, false},  // 650
    {"P1_EQUAI8", 0xF47E, false},  // 651
    {"P1_EQUAQ1", 0xF471, false},  // 652
    {"P1_EQUAQ2", 0xF473, false},  // 653
    {"P1_EQUAQ3", 0xF475, false},  // 654
    {"P1_EQUAQ4", 0xF477, false},  // 655
    {"P1_EQUAQ5", 0xF479, false},  // 656
    {"P1_EQUAQ6", 0xF47B, false},  // 657
    {"P1_EQUAQ7", 0xF47D, false},  // 658
    {"P1_EQUAQ8", 0xF47F, false},  // 659
    {"P1_NNOSDATAT1", 0xF480, false},  // 660
    {"P1_NNOSDATAT0", 0xF481, false},  // 661
    {"P1_NNOSDATA1", 0xF482, false},  // 662
    {"P1_NNOSDATA0", 0xF483, false},  // 663
    {"P1_NNOSPLHT1", 0xF484, false},  // 664
    {"P1_NNOSPLHT0", 0xF485, false},  // 665
    {"P1_NNOSPLH1", 0xF486, false},  // 666
    {"P1_NNOSPLH0", 0xF487, false},  // 667
    {"P1_NOSDATAT1", 0xF488, false},  // 668
    {"P1_NOSDATAT0", 0xF489, false},  // 669
    {"P1_NNOSFRAME1", 0xF48A, false},  // 670
    {"P1_NNOSFRAME0 ", 0xF48B, false},  // 671
    {"P1_NNOSRAD1 ", 0xF48C, false},  // 672
    {"P1_NNOSRAD0", 0xF48D, false},  // 673
    {"P1_NOSCFGF1", 0xF48E, false},  // 674
    {"P1_NOSCFGF2", 0xF48F, false},  // 675
    {"P1_CAR2CFG", 0xF490, false},  // 676
    {"P1_CFR2CFR1", 0xF491, false},  // 677
    {"P1_CAR3CFG", 0xF492, false},  // 678
    {"P1_CFR22", 0xF493, false},  // 679
    {"P1_CFR21", 0xF494, false},  // 680
    {"P1_CFR20", 0xF495, false},  // 681
    {"P1_ACLC2S2Q", 0xF497, false},  // 682
    {"P1_ACLC2S28", 0xF498, false},  // 683
    {"P1_ACLC2S216A", 0xF499, false},  // 684
    {"P1_ACLC2S232A", 0xF49A, false},  // 685
    {"P1_BCLC2S2Q", 0xF49C, false},  // 686
    {"P1_BCLC2S28", 0xF49D, false},  // 687
    {"P1_BCLC2S216A", 0xF49E, false},  // 688
    {"P1_BCLC2S232A", 0xF49F, false},  // 689
    {"P1_PLROOT2", 0xF4AC, false},  // 690
    {"P1_PLROOT1", 0xF4AD, false},  // 691
    {"P1_PLROOT0 ", 0xF4AE, false},  // 692
    {"P1_MODCODLST1", 0xF4B1, false},  // 693
    {"P1_MODCODLST2", 0xF4B2, false},  // 694
    {"P1_MODCODLST3", 0xF4B3, false},  // 695
    {"P1_MODCODLST4", 0xF4B4, false},  // 696
    {"P1_MODCODLST5", 0xF4B5, false},  // 697
    {"P1_MODCODLST6", 0xF4B6, false},  // 698
    {"P1_MODCODLST7", 0xF4B7, false},  // 699
    {"P1_MODCODLST8", 0xF4B8, false},  // 700
    {"P1_MODCODLST9", 0xF4B9, false},  // 701
    {"P1_MODCODLSTA", 0xF4BA, false},  // 702
    {"P1_MODCODLSTB", 0xF4BB, false},  // 703
    {"P1_MODCODLSTC", 0xF4BC, false},  // 704
    {"P1_MODCODLSTD", 0xF4BD, false},  // 705
    {"P1_MODCODLSTE", 0xF4BE, false},  // 706
    {"P1_MODCODLSTF", 0xF4BF, false},  // 707
    {"P1_GAUSSR0", 0xF4C0, false},  // 708
    {"P1_CCIR0", 0xF4C1, false},  // 709
    {"P1_CCIQUANT", 0xF4C2, false},  // 710
    {"P1_CCITHRES", 0xF4C3, false},  // 711
    {"P1_CCIACC", 0xF4C4, false},  // 712
    {"P1_DSTATUS4", 0xF4C5, false},  // 713
    {"P1_DMDRESCFG", 0xF4C6, false},  // 714
    {"P1_DMDRESADR", 0xF4C7, false},  // 715
    {"P1_DMDRESDATA7", 0xF4C8, false},  // 716
    {"P1_DMDRESDATA6", 0xF4C9, false},  // 717
    {"P1_DMDRESDATA5", 0xF4CA, false},  // 718
    {"P1_DMDRESDATA4", 0xF4CB, false},  // 719
    {"P1_DMDRESDATA3", 0xF4CC, false},  // 720
    {"P1_DMDRESDATA2", 0xF4CD, false},  // 721
    {"P1_DMDRESDATA1", 0xF4CE, false},  // 722
    {"P1_DMDRESDATA0", 0xF4CF, false},  // 723
    {"P1_FFEI1", 0xF4D0, false},  // 724
    {"P1_FFEI2", 0xF4D2, false},  // 725
    {"P1_FFEI3", 0xF4D4, false},  // 726
    {"P1_FFEI4", 0xF4D6, false},  // 727
    {"P1_FFEQ1", 0xF4D1, false},  // 728
    {"P1_FFEQ2", 0xF4D3, false},  // 729
    {"P1_FFEQ3", 0xF4D5, false},  // 730
    {"P1_FFEQ4", 0xF4D7, false},  // 731
    {"P1_FFECFG", 0xF4D8, false},  // 732
    {"P1_SMAPCOEF7", 0xF500, false},  // 733
    {"P1_SMAPCOEF6", 0xF501, false},  // 734
    {"P1_SMAPCOEF5", 0xF502, false},  // 735
    {"P1_SMAPCOEF4", 0xF503, false},  // 736
    {"P1_SMAPCOEF3", 0xF504, false},  // 737
    {"P1_SMAPCOEF2", 0xF505, false},  // 738
    {"P1_SMAPCOEF1", 0xF506, false},  // 739
    {"P1_SMAPCOEF0", 0xF507, false},  // 740
    {"P1_NOSTHRES1", 0xF509, false},  // 741
    {"P1_NOSTHRES2", 0xF50A, false},  // 742
    {"P1_NOSDIFF1 ", 0xF50B, false},  // 743
    {"P1_RAINFADE ", 0xF50C, false},  // 744
    {"P1_NOSRAMCFG ", 0xF50D, false},  // 745
    {"P1_NOSRAMPOS ", 0xF50E, false},  // 746
    {"P1_NOSRAMVAL ", 0xF50F, false},  // 747
    {"P1_DMDPLHSTAT", 0xF520, false},  // 748
    {"P1_LOCKTIME3", 0xF522, false},  // 749
    {"P1_LOCKTIME2", 0xF523, false},  // 750
    {"P1_LOCKTIME1", 0xF524, false},  // 751
    {"P1_LOCKTIME0", 0xF525, false},  // 752
    {"P1_TNRCFG2", 0xF4E1, false},  // 753
    {"P1_VITSCALE", 0xF532, false},  // 754
    {"P1_FECM", 0xF533, false},  // 755
    {"P1_VTH12 ", 0xF534, false},  // 756
    {"P1_VTH23", 0xF535, false},  // 757
    {"P1_VTH34", 0xF536, false},  // 758
    {"P1_VTH56", 0xF537, false},  // 759
    {"P1_VTH67", 0xF538, false},  // 760
    {"P1_VTH78", 0xF539, false},  // 761
    {"P1_VITCURPUN", 0xF53A, false},  // 762
    {"P1_VERROR", 0xF53B, false},  // 763
    {"P1_PRVIT", 0xF53C, false},  // 764
    {"P1_VAVSRVIT", 0xF53D, false},  // 765
    {"P1_VSTATUSVIT", 0xF53E, false},  // 766
    {"P1_VTHINUSE", 0xF53F, false},  // 767
    {"P1_KDIV12", 0xF540, false},  // 768
    {"P1_KDIV23", 0xF541, false},  // 769
    {"P1_KDIV34", 0xF542, false},  // 770
    {"P1_KDIV56", 0xF543, false},  // 771
    {"P1_KDIV67", 0xF544, false},  // 772
    {"P1_KDIV78", 0xF545, false},  // 773
    {"P1_PDELCTRL0", 0xF54F, false},  // 774
    {"P1_PDELCTRL1", 0xF550, false},  // 775
    {"P1_PDELCTRL2", 0xF551, false},  // 776
    {"P1_HYSTTHRESH", 0xF554, false},  // 777
    {"P1_ISIENTRY", 0xF55E, false},  // 778
    {"P1_ISIBITENA ", 0xF55F, false},  // 779
    {"P1_MATSTR1", 0xF560, false},  // 780
    {"P1_MATSTR0", 0xF561, false},  // 781
    {"P1_UPLSTR1", 0xF562, false},  // 782
    {"P1_UPLSTR0", 0xF563, false},  // 783
    {"P1_DFLSTR1", 0xF564, false},  // 784
    {"P1_DFLSTR0 ", 0xF565, false},  // 785
    {"P1_SYNCSTR ", 0xF566, false},  // 786
    {"P1_SYNCDSTR1", 0xF567, false},  // 787
    {"P1_SYNCDSTR0", 0xF568, false},  // 788
    {"P1_PDELSTATUS1", 0xF569, false},  // 789
    {"P1_PDELSTATUS2", 0xF56A, false},  // 790
    {"P1_BBFCRCKO1", 0xF56B, false},  // 791
    {"P1_BBFCRCKO0", 0xF56C, false},  // 792
    {"P1_UPCRCKO1 ", 0xF56D, false},  // 793
    {"P1_UPCRCKO0", 0xF56E, false},  // 794
    {"P1_PDELCTRL3", 0xF56F, false},  // 795
    {"P1_NBITER_NF1", 0xFA00, false},  // 796
    {"P1_NBITER_NF2", 0xFA01, false},  // 797
    {"P1_NBITER_NF3", 0xFA02, false},  // 798
    {"P1_NBITER_NF4", 0xFA03, false},  // 799
    {"P1_NBITER_NF5", 0xFA04, false},  // 800
    {"P1_NBITER_NF6", 0xFA05, false},  // 801
    {"P1_NBITER_NF7", 0xFA06, false},  // 802
    {"P1_NBITER_NF8", 0xFA07, false},  // 803
    {"P1_NBITER_NF9", 0xFA08, false},  // 804
    {"P1_NBITER_NF10", 0xFA09, false},  // 805
    {"P1_NBITER_NF11", 0xFA0A, false},  // 806
    {"P1_NBITER_NF12", 0xFA0B, false},  // 807
    {"P1_NBITER_NF13", 0xFA0C, false},  // 808
    {"P1_NBITER_NF14", 0xFA0D, false},  // 809
    {"P1_NBITER_NF15", 0xFA0E, false},  // 810
    {"P1_NBITER_NF16", 0xFA0F, false},  // 811
    {"P1_NBITER_NF17 ", 0xFA10, false},  // 812
    {"P1_NBITER_NF18", 0xFA11, false},  // 813
    {"P1_NBITER_NF19", 0xFA12, false},  // 814
    {"P1_NBITER_NF20", 0xFA13, false},  // 815
    {"P1_NBITER_NF21", 0xFA14, false},  // 816
    {"P1_NBITER_NF22", 0xFA15, false},  // 817
    {"P1_NBITER_NF23", 0xFA16, false},  // 818
    {"P1_NBITER_NF24", 0xFA17, false},  // 819
    {"P1_NBITER_NF25", 0xFA18, false},  // 820
    {"P1_NBITER_NF26", 0xFA19, false},  // 821
    {"P1_NBITER_NF27", 0xFA1A, false},  // 822
    {"P1_NBITER_NF28", 0xFA1B, false},  // 823
    {"P1_NBITER_SF1", 0xFA1C, false},  // 824
    {"P1_NBITER_SF2", 0xFA1D, false},  // 825
    {"P1_NBITER_SF3", 0xFA1E, false},  // 826
    {"P1_NBITER_SF4", 0xFA1F, false},  // 827
    {"P1_NBITER_SF5", 0xFA20, false},  // 828
    {"P1_NBITER_SF6", 0xFA21, false},  // 829
    {"P1_NBITER_SF7", 0xFA22, false},  // 830
    {"P1_NBITER_SF8", 0xFA23, false},  // 831
    {"P1_NBITER_SF9", 0xFA24, false},  // 832
    {"P1_NBITER_SF10", 0xFA25, false},  // 833
    {"P1_NBITER_SF12", 0xFA26, false},  // 834
    {"P1_NBITER_SF13", 0xFA27, false},  // 835
    {"P1_NBITER_SF14", 0xFA28, false},  // 836
    {"P1_NBITER_SF15", 0xFA29, false},  // 837
    {"P1_NBITER_SF16", 0xFA2A, false},  // 838
    {"P1_NBITER_SF18", 0xFA2B, false},  // 839
    {"P1_NBITER_SF19", 0xFA2C, false},  // 840
    {"P1_NBITER_SF20", 0xFA2D, false},  // 841
    {"P1_NBITER_SF21", 0xFA2E, false},  // 842
    {"P1_NBITER_SF22", 0xFA2F, false},  // 843
    {"P1_NBITER_SF24", 0xFA30, false},  // 844
    {"P1_NBITER_SF25", 0xFA31, false},  // 845
    {"P1_NBITER_SF26", 0xFA32, false},  // 846
    {"P1_NBITER_SF27", 0xFA33, false},  // 847
    {"P1_MAXEXTRAITER", 0xFAB1, false},  // 848
    {"P1_STATUSITER", 0xFABC, false},  // 849
    {"P1_STATUSMAXITER", 0xFABD, false},  // 850
    {"P1_TSSTATEM", 0xF570, false},  // 851
    {"P1_TSSTATEL", 0xF571, false},  // 852
    {"P1_TSCFGH", 0xF572, false},  // 853
    {"P1_TSCFGM", 0xF573, false},  // 854
    {"P1_TSCFGL", 0xF574, false},  // 855
    {"P1_TSSYNC", 0xF575, false},  // 856
    {"P1_TSINSDELH", 0xF576, false},  // 857
    {"P1_TSINSDELM", 0xF577, false},  // 858
    {"P1_TSINSDELL", 0xF578, false},  // 859
    {"P1_TSDIVN", 0xF579, false},  // 860
    {"P1_TSCFG4", 0xF57A, false},  // 861
    {"P1_TSSPEED", 0xF580, false},  // 862
    {"P1_TSSTATUS", 0xF581, false},  // 863
    {"P1_TSSTATUS2", 0xF582, false},  // 864
    {"P1_TSBITRATE1", 0xF583, false},  // 865
    {"P1_TSBITRATE0", 0xF584, false},  // 866
    {"P1_TSPACKLEN1", 0xF585, false},  // 867
    {"P1_TSDLY2", 0xF589, false},  // 868
    {"P1_TSDLY1", 0xF58A, false},  // 869
    {"P1_TSDLY0", 0xF58B, false},  // 870
    {"P1_TSNPDAV", 0xF58C, false},  // 871
    {"P1_TSBUFSTAT2", 0xF58D, false},  // 872
    {"P1_TSBUFSTAT1", 0xF58E, false},  // 873
    {"P1_TSBUFSTAT0", 0xF58F, false},  // 874
    {"P1_TSDEBUGL", 0xF591, false},  // 875
    {"P1_TSDLYSET2", 0xF592, false},  // 876
    {"P1_TSDLYSET1", 0xF593, false},  // 877
    {"P1_TSDLYSET0", 0xF594, false},  // 878
    {"P1_ERRCTRL1", 0xF598, false},  // 879
    {"P1_ERRCTRL2", 0xF59C, false},  // 880
    {"P1_ERRCNT12", 0xF599, false},  // 881
    {"P1_ERRCNT11", 0xF59A, false},  // 882
    {"P1_ERRCNT10", 0xF59B, false},  // 883
    {"P1_ERRCNT22", 0xF59D, false},  // 884
    {"P1_ERRCNT21", 0xF59E, false},  // 885
    {"P1_ERRCNT20", 0xF59F, false},  // 886
    {"P1_FECSPY", 0xF5A0, false},  // 887
    {"P1_FSPYCFG", 0xF5A1, false},  // 888
    {"P1_FSPYDATA", 0xF5A2, false},  // 889
    {"P1_FSPYOUT", 0xF5A3, false},  // 890
    {"P1_FSTATUS", 0xF5A4, false},  // 891
    {"P1_FBERCPT4", 0xF5A8, false},  // 892
    {"P1_FBERCPT3", 0xF5A9, false},  // 893
    {"P1_FBERCPT2", 0xF5AA, false},  // 894
    {"P1_FBERCPT1", 0xF5AB, false},  // 895
    {"P1_FBERCPT0", 0xF5AC, false},  // 896
    {"P1_FBERERR2", 0xF5AD, false},  // 897
    {"P1_FBERERR1", 0xF5AE, false},  // 898
    {"P1_FBERERR0 ", 0xF5AF, false},  // 899
    {"P1_FSPYBER", 0xF5B2, false},  // 900
    {"P1_SFERROR", 0xF5C1, false},  // 901
    {"P1_SFECSTATUS ", 0xF5C3, false},  // 902
    {"P1_SFKDIV12 ", 0xF5C4, false},  // 903
    {"P1_SFKDIV23 ", 0xF5C5, false},  // 904
    {"P1_SFKDIV34 ", 0xF5C6, false},  // 905
    {"P1_SFKDIV56 ", 0xF5C7, false},  // 906
    {"P1_SFKDIV67 ", 0xF5C8, false},  // 907
    {"P1_SFKDIV78 ", 0xF5C9, false},  // 908
    {"P1_SFSTATUS ", 0xF5CC, false},  // 909
    {"P1_SFDLYSET2", 0xF5D0, false},  // 910
    {"P1_SFERRCTRL ", 0xF5D8, false},  // 911
    {"P1_SFERRCNT2 ", 0xF5D9, false},  // 912
    {"P1_SFERRCNT1 ", 0xF5DA, false},  // 913
    {"P1_SFERRCNT0 ", 0xF5DB, false},  // 914
    {"P1_DISIRQCFG  ", 0xF700, false},  // 915
    {"P1_DISIRQSTAT  ", 0xF701, false},  // 916
    {"P1_DISTXCFG  ", 0xF702, false},  // 917
    {"P1_DISTXSTATUS ", 0xF703, false},  // 918
    {"P1_DISTXBYTES  ", 0xF704, false},  // 919
    {"P1_DISTXFIFO  ", 0xF705, false},  // 920
    {"P1_DISTXF22 ", 0xF706, false},  // 921
    {"P1_DISTIMEOCFG ", 0xF708, false},  // 922
    {"P1_DISTIMEOUT ", 0xF709, false},  // 923
    {"P1_DISRXCFG  ", 0xF70A, false},  // 924
    {"P1_DISRXSTAT1 ", 0xF70B, false},  // 925
    {"P1_DISRXSTAT0 ", 0xF70C, false},  // 926
    {"P1_DISRXBYTES   ", 0xF70D, false},  // 927
    {"P1_DISRXPARITY1  ", 0xF70E, false},  // 928
    {"P1_DISRXPARITY0 ", 0xF70F, false},  // 929
    {"P1_DISRXFIFO  ", 0xF710, false},  // 930
    {"P1_DISRXDC1  ", 0xF711, false},  // 931
    {"P1_DISRXDC0  ", 0xF712, false},  // 932
    {"P1_DISRXF221 ", 0xF714, false},  // 933
    {"P1_DISRXF220 ", 0xF715, false},  // 934
    {"P1_DISRXF100 ", 0xF716, false},  // 935
    {"P1_DISRXSHORT22K ", 0xF71C, false},  // 936
    {"P1_ACRPRESC ", 0x0F1E, false},  // 937
    {"P1_ACRDIV ", 0xF71F, false},  // 938
    {"RCCFG2", 0xF600, false},  // 939
    {"RCCFG1", 0xF601, false},  // 940
    {"RCCFG0", 0xF602, false},  // 941
    {"RCINSDEL2", 0xF603, false},  // 942
    {"RCINSDEL1", 0xF604, false},  // 943
    {"RCINSDEL0", 0xF605, false},  // 944
    {"RCSTATUS", 0xF606, false},  // 945
    {"RCSPEED", 0xF607, false},  // 946
    {"TSGENERAL", 0xF630, false},  // 947
    {"TSTRES0", 0xFF11, false},  // 948
    {"TSTOUT", 0xFF12, false},  // 949
    {"TSTIN", 0xFF13, false},  // 950
    {"P2_TSTDMD", 0xFF20, false},  // 951
    {"P1_TSTDMD", 0xFF40, false},  // 952
    {"P2_TCTL1", 0xFF24, false},  // 953
    {"P1_TCTL1", 0xFF44, false},  // 954
    {"P2_TCTL4", 0xFF28, false},  // 955
    {"P1_TCTL4", 0xFF48, false},  // 956
    {"P2_TPKDELIN", 0xFF37, false},  // 957
    {"P1_TPKDELIN", 0xFF57, false},  // 958
    {"TSTTSRS", 0xFF6D, false},  // 959
}};

}  // namespace hw
