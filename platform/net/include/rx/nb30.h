// NetBIOS over Linux, as far as driver code asks it: the adapters of the
// host and their hardware addresses (netapi32.dll's Netbios).
//
//   The adapters are the host's network interfaces that are up and have a
//   six-byte hardware address (getifaddrs, AF_PACKET), but not the loopback
//   interface, in the order of their interface index: LAN adapter number 0
//   is the first of them.
//   NCBENUM fills a LANA_ENUM with the adapter numbers (none on a host
//   without an adapter). NCBRESET answers NRC_GOODRET for an adapter number
//   that exists (there are no sessions or names to reset), NRC_BRIDGE for
//   any other. NCBASTAT with the call name "*" fills an ADAPTER_STATUS with
//   the adapter's hardware address and no names; the status of a remote
//   name is not offered (NRC_CMDTMO, as when nobody answers). A buffer too
//   small for the status gets what fits and NRC_INCOMP; one that cannot
//   hold the address, NRC_BUFLEN. Asynchronous commands (ASYNCH) and any
//   other command answer NRC_ILLCMD. The result is also left in
//   ncb_retcode and ncb_cmd_cplt.
#pragma once

#include "rx/wintypes.h"

#define NCBNAMSZ 16
#define MAX_LANA 254

#define NCBRESET 0x32
#define NCBASTAT 0x33
#define NCBENUM 0x37
#define ASYNCH 0x80

#define NRC_GOODRET 0x00
#define NRC_BUFLEN 0x01
#define NRC_ILLCMD 0x03
#define NRC_CMDTMO 0x05
#define NRC_INCOMP 0x06
#define NRC_BRIDGE 0x23
#define NRC_INVADDRESS 0x39

struct NCB {
    UCHAR ncb_command;
    UCHAR ncb_retcode;
    UCHAR ncb_lsn;
    UCHAR ncb_num;
    UCHAR* ncb_buffer;
    WORD ncb_length;
    UCHAR ncb_callname[NCBNAMSZ];
    UCHAR ncb_name[NCBNAMSZ];
    UCHAR ncb_rto;
    UCHAR ncb_sto;
    void (*ncb_post)(NCB*);
    UCHAR ncb_lana_num;
    UCHAR ncb_cmd_cplt;
    UCHAR ncb_reserve[18];
    HANDLE ncb_event;
};
using PNCB = NCB*;

struct LANA_ENUM {
    UCHAR length;
    UCHAR lana[MAX_LANA + 1];
};
static_assert(sizeof(LANA_ENUM) == 256);

struct ADAPTER_STATUS {
    UCHAR adapter_address[6];
    UCHAR rev_major;
    UCHAR reserved0;
    UCHAR adapter_type;
    UCHAR rev_minor;
    WORD duration;
    WORD frmr_recv;
    WORD frmr_xmit;
    WORD iframe_recv_err;
    WORD xmit_aborts;
    DWORD xmit_success;
    DWORD recv_success;
    WORD iframe_xmit_err;
    WORD recv_buff_unavail;
    WORD t1_timeouts;
    WORD ti_timeouts;
    DWORD reserved1;
    WORD free_ncbs;
    WORD max_cfg_ncbs;
    WORD max_ncbs;
    WORD xmit_buf_unavail;
    WORD max_dgram_size;
    WORD pending_sess;
    WORD max_cfg_sess;
    WORD max_sess;
    WORD max_sess_pkt_size;
    WORD name_count;
};
static_assert(sizeof(ADAPTER_STATUS) == 60);

RXAPI UCHAR Netbios(PNCB pncb);
