; ==========================================================================
; p16 firmware: the start-up program and monitor built into the p16
; emulator. It lives in the locked first 64 KB block of flash and maps
; itself as
;
;   0x0000-0x3FFF  flash page 0   vectors, drivers, console
;   0x4000-0x7FFF  flash page 1   start-up, memory test, monitor, font
;   0x8000-0xBFFF  RAM page 2     the window slot: the drivers map other
;                                 pages here for a moment and always put
;                                 RAM page 2 back
;   0xC000-0xFFFF  RAM page 3     variables, stack, text screen, line table
;
; so that in slot 3 a Z80 address is also the RAM offset. Everything the
; ROM holds is included from here; the layout below pins the power command
; and the memory test to the addresses the emulator's fast-boot shortcut
; knows (0x41D6 after the OUT, 0x472D after the memory test).
; ==========================================================================

; -------------------------------------------------------------- version
FW_MAJOR:       equ 1
FW_MINOR:       equ 0

; -------------------------------------------------------------- ports
P_PAL:          equ 0xE0    ; palette entries 0xE0-0xEF
P_BANK0:        equ 0xF0
P_BANK1:        equ 0xF1
P_BANK2:        equ 0xF2
P_BANK3:        equ 0xF3
P_KBDATA:       equ 0xF4    ; keyboard data (reading acknowledges the byte)
P_KBCTRL:       equ 0xF5    ; keyboard control (1 = send the data byte)
P_TIMER:        equ 0xF7    ; in: timer ticks since the last read
P_VIDEO:        equ 0xF7    ; out: bit 7 invert, bit 6 enable, bits 0-4 border
P_SYS:          equ 0xF8    ; in: interrupt status; out: system command
P_RTC256:       equ 0xF9    ; clock: 1/256 s; writing bit 0 = 1 runs it
P_RTCSEC:       equ 0xFA
P_RTCMIN:       equ 0xFB
P_RTCHOUR:      equ 0xFC
P_RTCDAY:       equ 0xFD
P_RTCMON:       equ 0xFE
P_RTCYEAR:      equ 0xFF    ; years since 1980; bit 7 = stopped

U0_DATA:        equ 0x20    ; serial port 0 (the mouse), 16550 registers
U0_IER:         equ 0x21
U0_FCR:         equ 0x22
U0_LCR:         equ 0x23
U0_MCR:         equ 0x24
U0_LSR:         equ 0x25
U1_IER:         equ 0x29    ; serial port 1 (the power button)
U1_FCR:         equ 0x2A
U1_MSR:         equ 0x2E

FDC_DOR:        equ 0x1A    ; disc controller: digital output register
FDC_MSR:        equ 0x1C    ; main status register
FDC_DATA:       equ 0x1D    ; data register
FDC_DRR:        equ 0x1F    ; data rate

; system commands (port 0xF8)
SYS_RESET:      equ 0x01
SYS_FDC_OFF:    equ 0x04
SYS_TC_ON:      equ 0x05
SYS_TC_OFF:     equ 0x06
SYS_SCREEN_ON:  equ 0x07
SYS_SCREEN_OFF: equ 0x08
SYS_BEEP_ON:    equ 0x0B
SYS_BEEP_OFF:   equ 0x0C
SYS_POWER_ON:   equ 0x0F    ; power command, power state 0 (running)
SYS_POWER_OFF:  equ 0x2F    ; power command, power state 2 (switched off)

; -------------------------------------------------------------- memory
BANK2_REST:     equ 0x82    ; slot 2 at rest shows RAM page 2
BANK3_RAM:      equ 0x83    ; slot 3 always shows RAM page 3
CONPAGE:        equ 4       ; RAM pages 4-6: the console's bitmap
MODEPAGE:       equ 7       ; RAM pages 7-9: the MODES picture
SETPAGE:        equ 4       ; flash pages 4-7: block 1, the settings record

VARS:           equ 0xC000  ; 0xC000-0xC500 are cleared on every start
STACKTOP:       equ 0xC500  ; stack: 0xC400-0xC4FF
TEXTBUF:        equ 0xD000  ; 30 rows x 80 characters, what the screen shows
LTSAVE:         equ 0xDC00  ; the console's line table while MODES shows
BOOTSECT:       equ 0xE000  ; the boot sector is read here
BOOTENTRY:      equ 0xE010  ; and started here
LT:             equ 0xFC00  ; the line table: 480 entries
LTEND:          equ 0xFFC0

SCR_ROWS:       equ 30
SCR_COLS:       equ 80

; variables (all zero after start-up)
V_CURROW:       equ VARS+0x00   ; console cursor row (1-29)
V_CURCOL:       equ VARS+0x01   ; console cursor column (0-79)
V_CURSHOWN:     equ VARS+0x02   ; the cursor is drawn
V_PROMPT:       equ VARS+0x03   ; 1 while the monitor waits for a command
V_TICKS:        equ VARS+0x04   ; (2) timer ticks, 171 a second
V_BLINKT:       equ VARS+0x06   ; (2) tick of the last cursor blink
V_CURFORCE:     equ VARS+0x08   ; show the cursor at the next idle moment
V_LASTSEC:      equ VARS+0x09   ; second shown on the status line (0xFF: none)
V_RAMPAGES:     equ VARS+0x0A   ; RAM size in 16 KB pages
V_FLASHCHIPS:   equ VARS+0x0B   ; number of flash chips (1 or 2)
V_FLASHID:      equ VARS+0x0C   ; 1 when chip 0 answered as a 28F008SA
V_FG:           equ VARS+0x0D   ; console colours (hardware colour numbers)
V_BG:           equ VARS+0x0E
V_BORDER:       equ VARS+0x0F
V_KBHEAD:       equ VARS+0x10   ; keyboard ring: next place to fill
V_KBTAIL:       equ VARS+0x11   ; keyboard ring: next byte to take
V_KBREPLY:      equ VARS+0x12   ; the keyboard's last reply (FA, AA, FE, EE)
V_KBEXT:        equ VARS+0x13   ; an E0 prefix came
V_KBBRK:        equ VARS+0x14   ; an F0 prefix came
V_KBSKIP:       equ VARS+0x15   ; inside the Pause key's E1 sequence
V_SHIFT:        equ VARS+0x16   ; bit 0 left, bit 1 right Shift held
V_CTRL:         equ VARS+0x17   ; bit 0 left, bit 1 right Ctrl held
V_CAPS:         equ VARS+0x18   ; Caps Lock on
V_LEDPEND:      equ VARS+0x19   ; the keyboard's lights must be updated
V_MIDX:         equ VARS+0x20   ; mouse packet: bytes received (0 = header next)
V_MBUT:         equ VARS+0x21   ; mouse buttons: bit 0 left, 1 right, 2 middle
V_MDX:          equ VARS+0x22   ; (2) movement not yet applied, right
V_MDY:          equ VARS+0x24   ; (2) movement not yet applied, up
V_MNEW:         equ VARS+0x26   ; a packet came
V_PTRX:         equ VARS+0x28   ; (2) pointer position, 0-639
V_PTRY:         equ VARS+0x2A   ; (2) pointer position, 0-479
V_PTRSHOWN:     equ VARS+0x2C   ; the pointer is drawn
V_PTRON:        equ VARS+0x2D   ; the mouse has moved: show the pointer
V_BUTSHOWN:     equ VARS+0x2E   ; buttons shown on the status line
V_SETFREE:      equ VARS+0x30   ; (2) next free settings record (4096: full)
V_ARGP:         equ VARS+0x32   ; (2) parser position in the command line
V_LINELEN:      equ VARS+0x34   ; characters in the line being edited
V_NUM:          equ VARS+0x38   ; 5 decimal digits
V_CLOCK:        equ VARS+0x40   ; year (2), month, day, hour, minute, second
V_NEWCLK:       equ VARS+0x48   ; the same, for TIME
V_FDCRES:       equ VARS+0x50   ; disc controller result bytes (7)
V_FDCCNT:       equ VARS+0x58   ; (2) bytes of the sector received
V_FDCRATE:      equ VARS+0x5A   ; data rate of this try
V_TMP:          equ VARS+0x80   ; 64 bytes scratch
V_LINE:         equ VARS+0x100  ; the command line (80 bytes)
V_HIST:         equ VARS+0x180  ; the previous command line
V_KBRING:       equ VARS+0x200  ; 64 raw bytes from the keyboard
V_TIMEBUF:      equ VARS+0x240  ; "yyyy-mm-dd hh:mm:ss", 0
; the discs and the programs run from them
V_DRIVE:        equ VARS+0x258  ; the drive DIR, TYPE and RUN use (0 A, 1 B)
V_FDCUP:        equ VARS+0x259  ; the controller has been reset and set up
V_CYL:          equ VARS+0x25A  ; (2) cylinder under each drive's head (0xFF: not known)
V_MOTORON:      equ VARS+0x25C  ; the motor runs
V_DISCBUSY:     equ VARS+0x25D  ; a disc access is under way
V_MOTORT:       equ VARS+0x25E  ; (2) tick of the last access
V_RUNNING:      equ VARS+0x260  ; a CP/M program runs
V_ABORT:        equ VARS+0x261  ; Esc held for a second: stop it
V_ESCDOWN:      equ VARS+0x262  ; Esc is held down...
V_ISRBRK:       equ VARS+0x263  ; (the keyboard sent F0)
V_ESCT:         equ VARS+0x264  ; (2) ...since this tick
V_RUNSP:        equ VARS+0x266  ; (2) the firmware's stack while a program runs
V_DMA:          equ VARS+0x268  ; (2) the program's record buffer
V_CDRIVE:       equ VARS+0x26A  ; the program's current drive
V_CONKEY:       equ VARS+0x26B  ; a key taken by a console status call...
V_CONHAVE:      equ VARS+0x26C  ; ...is waiting
V_XENDH:        equ VARS+0x26D  ; high byte of the end of the sector's buffer
V_LBA:          equ VARS+0x26E  ; (2) the sector being read or written
V_SECC:         equ VARS+0x270  ; its cylinder, head, sector
V_SECH:         equ VARS+0x271
V_SECR:         equ VARS+0x272
V_TRIES:        equ VARS+0x273
V_SEEKT:        equ VARS+0x274  ; (2)
V_XCMD:         equ VARS+0x276  ; READ DATA or WRITE DATA
V_XBUF:         equ VARS+0x277  ; (2)
V_XCMDBYTES:    equ VARS+0x279  ; (9) the command sent
V_LINES:        equ VARS+0x282  ; lines of paged output
V_CNT:          equ VARS+0x283  ; (2)
V_SUM:          equ VARS+0x285  ; (3)
V_QUIET:        equ VARS+0x288  ; a program's name alone: failures are unknown commands
V_LINEWORD:     equ VARS+0x289  ; (2)
V_ERRSP:        equ VARS+0x28B  ; (2) where a disc failure goes: the stack...
V_ERRGO:        equ VARS+0x28D  ; (2) ...and the code
V_WANT:         equ VARS+0x28F  ; folder search: bit 0 files, bit 1 folders
V_ALLOC:        equ VARS+0x290
V_WREC:         equ VARS+0x291  ; (2)
V_WNEW:         equ VARS+0x293
V_WSRC:         equ VARS+0x294  ; (2)
V_TMPB:         equ VARS+0x296
V_DCLUS:        equ VARS+0x297  ; (2) the folder being searched (0: the root)
V_DIDX:         equ VARS+0x299  ; (2) the entry found
V_SRCHDRV:      equ VARS+0x29B  ; BDOS search next: drive...
V_SRCHIDX:      equ VARS+0x29C  ; (2) ...and entry
V_USERDE:       equ VARS+0x29E  ; (2) the BDOS call's parameter
V_RLMAX:        equ VARS+0x2A0
V_RLLEN:        equ VARS+0x2A1
V_CPB:          equ VARS+0x2A2
V_DIRBLKS:      equ VARS+0x2A3
V_DECBUF:       equ VARS+0x2A4  ; (9)
V_NAME:         equ VARS+0x2AD  ; (11) a name or pattern, as a folder entry has it
V_NEWNAME:      equ VARS+0x2B8  ; (11)
V_SRCHPAT:      equ VARS+0x2C3  ; (11)
V_FCB:          equ VARS+0x2D0  ; (36) the file control block worked on
FS:             equ VARS+0x2F4  ; (44) the state of the drive in use (fat.asm)
FS_A:           equ VARS+0x320  ; (44) drive A's while B is in use
FS_B:           equ VARS+0x34C  ; (44) drive B's while A is in use
FS_SIZE:        equ 44
V_KBHELD:       equ VARS+0x378  ; (2) the key held down: its code, E0 or not
V_KBNOREP:      equ VARS+0x37A  ; it does not repeat: the motor ran while it was held
V_SRCHENT:      equ VARS+0x37C  ; (2) BDOS search next: the entry of the file
V_SRCHEX:       equ VARS+0x37E  ; BDOS search: the extent asked for...
V_SRCHS2:       equ VARS+0x37F  ; ...and its module
V_WIDE:         equ VARS+0x380  ; the drive has more than 256 blocks (DpbGeom)
V_TERMST:       equ VARS+0x381  ; the terminal: the escape sequence under way...
V_TERMN:        equ VARS+0x382  ; ...the ANSI parameter being read...
V_TERMQ:        equ VARS+0x383  ; ...'?' came...
V_TERMP:        equ VARS+0x384  ; (4) ...the parameters (ESC Y: the row)
V_REVERSE:      equ VARS+0x388  ; 0xFF: characters in reverse video
V_CURHIDE:      equ VARS+0x389  ; a program switched the cursor off
V_SAVEPOS:      equ VARS+0x38A  ; (2) the cursor's row and column saved
V_ECOUNT:       equ VARS+0x38C  ; cells to erase
V_TROW:         equ VARS+0x38D  ; the row a line goes in or out at
V_RLCOL:        equ VARS+0x38E  ; function 10: the column the line starts at...
V_RLBASE:       equ VARS+0x38F  ; ...its characters on earlier rows (Ctrl+E)
V_USER:         equ VARS+0x390  ; the user area at the prompt (0-15)...
V_PUSER:        equ VARS+0x391  ; ...and a program's (BDOS 32)
V_IOBYTE:       equ VARS+0x392  ; the IOBYTE programs leave at 0x0003
V_PATHUSER:     equ VARS+0x393  ; ParsePath: the user area when no folder is named
V_DBASE:        equ VARS+0x394  ; (2) the folder a user area's folder is in
V_SRCHALL:      equ VARS+0x396  ; BDOS search: 0 for every user area ('?')...
V_SRCHUSR:      equ VARS+0x397  ; ...the user area searched...
V_SRCHUIDX:     equ VARS+0x398  ; (2) ...the next entry of the folder to look for USERn at
V_NAMEKEEP:     equ VARS+0x39A  ; (11) V_NAME kept aside (UserFolder)
V_PATHDEF:      equ VARS+0x3A5  ; ParsePath: the drive unless the path names one
V_DELETED:      equ VARS+0x3A6  ; DeleteFiles: what it did (DirSearch changes V_TMPB)
V_KEEPSYS:      equ VARS+0x3A7  ; the program went to the CCP's entry: keep its system
V_SUBMIT:       equ VARS+0x3A8  ; a batch job runs (SUB_RUN) or may (SUB_CHECK)
V_SUBN:         equ VARS+0x3A9  ; SUBMIT: the job's lines...
V_SUBREC:       equ VARS+0x3AA  ; (2) ...the record of the file read next...
V_SUBPOS:       equ VARS+0x3AC  ; ...and the character (128: none, 0xFF: the end)
V_SUBUSER:      equ VARS+0x3AD  ; the user area a batch job's $$$.SUB is in
V_REC:          equ 0xE400      ; (128) a record of a file

FS_DRIVE:       equ FS+0
FS_MOUNTED:     equ FS+1
FS_RATE:        equ FS+2        ; data rate: 0 high density, 2 double
FS_SPT:         equ FS+3        ; sectors a track
FS_HEADS:       equ FS+4
FS_SPC:         equ FS+5        ; sectors a cluster...
FS_SPCSH:       equ FS+6        ; ...as a power of two
FS_NFATS:       equ FS+7
FS_SPF:         equ FS+8        ; sectors a FAT
FS_ROOTSECS:    equ FS+9
FS_FATSTART:    equ FS+10       ; (2)
FS_ROOTSTART:   equ FS+12       ; (2)
FS_ROOTENTS:    equ FS+14       ; (2)
FS_DATASTART:   equ FS+16       ; (2)
FS_CLUSTERS:    equ FS+18       ; (2)
FS_MEDIA:       equ FS+20
FS_FATDIRTY:    equ FS+21       ; changed and not yet written: the FAT...
FS_DIRDIRTY:    equ FS+22       ; ...the folder sector...
FS_DATADIRTY:   equ FS+23       ; ...the data sector
FS_FATBUF:      equ FS+24       ; (2) the buffers and the sectors they hold
FS_DIRBUF:      equ FS+26       ; (2)
FS_DIRSEC:      equ FS+28       ; (2)
FS_DATABUF:     equ FS+30       ; (2)
FS_DATASEC:     equ FS+32       ; (2)
FS_FREEHINT:    equ FS+34       ; (2) where to look for a free cluster
FS_RO:          equ FS+36       ; a program set the drive read-only
FS_WOK:         equ FS+37       ; the disc was found writable
FS_CWD:         equ FS+38       ; (2) the folder a program's files are in
FS_TOTAL:       equ FS+40       ; (2) sectors of the disc

; key codes above 0x7F
K_UP:           equ 0x80
K_DOWN:         equ 0x81
K_LEFT:         equ 0x82
K_RIGHT:        equ 0x83
K_HOME:         equ 0x84
K_END:          equ 0x85
K_INS:          equ 0x86
K_DEL:          equ 0x87
K_PGUP:         equ 0x88
K_PGDN:         equ 0x89

; ==========================================================================
; Flash page 0
; ==========================================================================
        org 0x0000
Cold:
        di
        ld a,0x01               ; slot 1: the firmware's second page
        out (P_BANK1),a
        jp Start

        defs 0x0038-$, 0xFF
        jp Isr                  ; maskable interrupt (mode 1)

; The firmware's identification, at a fixed place so that the emulator (or a
; flash file's reader) can tell p16's own firmware and its version.
        defs 0x0040-$, 0xFF
        defm "p16 firmware",0
        defb FW_MAJOR,FW_MINOR

        defs 0x0066-$, 0xFF
        retn                    ; NMI: the disc interrupt is never routed here

; The entry table for boot discs and programs started with GO: fixed
; addresses, documented, never moved.
        defs 0x0080-$, 0xFF
        jp PutChar              ; 0x0080  A = character
        jp PrintStr             ; 0x0083  HL = text ending in 0
        jp NewLine              ; 0x0086
        jp GetKey               ; 0x0089  A = key (waits)
        jp PrintHex8            ; 0x008C  A
        jp PrintHex16           ; 0x008F  HL
        jp PrintDec             ; 0x0092  HL
        jp Beep                 ; 0x0095  HL = duration in timer ticks
        jp ReadClock            ; 0x0098  fills the clock bytes at V_CLOCK
        jp KeyPoll              ; 0x009B  C set and A = key if one waits
        jp Monitor              ; 0x009E  back to the prompt

        include 'isr.asm'
        include 'screen.asm'
        include 'console.asm'
        include 'keyboard.asm'
        include 'mouse.asm'
        include 'clock.asm'
        include 'sound.asm'
        include 'flash.asm'
        include 'disc.asm'
        include 'sector.asm'
        include 'fat.asm'
        include 'users.asm'
        include 'bdos.asm'
        include 'terminal.asm'
FirmwarePage0End:

; ==========================================================================
; Flash page 1
; ==========================================================================
        defs 0x4000-$, 0xFF
        include 'start.asm'     ; ends with the power command at 0x41D2
        include 'memtest.asm'   ; 0x41D6-0x472C, then the rest of start-up
        include 'monitor.asm'
        include 'dosmon.asm'
        include 'submit.asm'
        include 'modes.asm'
        include 'strings.asm'
        include 'font.asm'

FirmwareEnd:
        defs 0x8000-$, 0xFF     ; (fails to assemble if the code outgrows 32 KB)
