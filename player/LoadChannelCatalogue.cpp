/*
 * Fills the dialog's channel list from the built-in catalogue.
 */
#include "player/ChannelCatalogue.h"
#include "ui/QuorvaneDlg.h"

void CQuorvaneDlg::LoadChannelCatalogue()
{
    const std::vector<ChannelEntry> channels = BuildChannelCatalogue();
    m_channelList.SetChannels(channels);
}
