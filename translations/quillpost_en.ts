<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AttachmentReader</name>
    <message>
        <source>Não foi possível ler o arquivo %1: %2</source>
        <translation>Could not read the file %1: %2</translation>
    </message>
    <message>
        <source>O arquivo %1 não cabe numa nota: uma nota com seus anexos tem no máximo %2 bytes.</source>
        <translation>The file %1 does not fit in a note: a note with its attachments holds at most %2 bytes.</translation>
    </message>
    <message>
        <source>é uma pasta</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>falta memória</source>
        <translation>not enough memory</translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>Não foi possível criar a pasta %1.</source>
        <translation>Could not create the folder %1.</translation>
    </message>
    <message>
        <source>Não foi possível gravar %1:
%2</source>
        <translation>Could not write %1:
%2</translation>
    </message>
    <message>
        <source>Não foi possível apagar %1:
%2</source>
        <translation>Could not delete %1:
%2</translation>
    </message>
    <message>
        <source>Não foi possível gravar %1 no registro.</source>
        <translation>Could not write %1 to the registry.</translation>
    </message>
    <message>
        <source>Não foi possível apagar %1 do registro.</source>
        <translation>Could not delete %1 from the registry.</translation>
    </message>
</context>
<context>
    <name>AvahiDiscovery</name>
    <message>
        <source>o daemon Avahi parou</source>
        <translation>the Avahi daemon stopped</translation>
    </message>
    <message>
        <source>o Avahi não anunciou este computador: %1</source>
        <translation>Avahi did not announce this computer: %1</translation>
    </message>
    <message>
        <source>o Avahi não procura outros computadores: %1</source>
        <translation>Avahi does not look for other computers: %1</translation>
    </message>
    <message>
        <source>sem barramento de sistema do D-Bus (%1)</source>
        <translation>no D-Bus system bus (%1)</translation>
    </message>
    <message>
        <source>nenhum daemon Avahi no barramento de sistema (%1)</source>
        <translation>no Avahi daemon on the system bus (%1)</translation>
    </message>
    <message>
        <source>o daemon Avahi falhou: %1</source>
        <translation>the Avahi daemon failed: %1</translation>
    </message>
    <message>
        <source>o Avahi não anunciou este computador: nome em conflito (%1)</source>
        <translation>Avahi did not announce this computer: name conflict (%1)</translation>
    </message>
    <message>
        <source>o daemon Avahi é antigo demais (0.8 ou mais novo)</source>
        <translation>the Avahi daemon is too old (0.8 or newer is needed)</translation>
    </message>
</context>
<context>
    <name>CAnexosDlg</name>
    <message>
        <source>Todos os Arquivos (*.*)</source>
        <translation>All Files (*.*)</translation>
    </message>
    <message>
        <source>Todos os Arquivos (*)</source>
        <translation>All Files (*)</translation>
    </message>
    <message>
        <source>Quillpost - Attach</source>
        <translation>Quillpost - Attach</translation>
    </message>
    <message>
        <source>Attach list</source>
        <translation>Attached files</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Selecione os itens da lista que você deseja salvar nesta pasta</source>
        <translation>Select the items of the list you want to save in this folder</translation>
    </message>
    <message>
        <source>Seleciona a pasta de destino</source>
        <translation>Choose the destination folder</translation>
    </message>
</context>
<context>
    <name>CClientSocket</name>
    <message>
        <source>Ocorreu um erro</source>
        <translation>An error occurred</translation>
    </message>
</context>
<context>
    <name>CCrypt</name>
    <message>
        <source>%1
Código do Erro: %2</source>
        <translation>%1
Error code: %2</translation>
    </message>
    <message>
        <source>Erro gerando par de chaves de criptografia pública/privada</source>
        <translation>Error generating the public/private encryption key pair</translation>
    </message>
    <message>
        <source>Erro exportando chave pública de criptografia</source>
        <translation>Error exporting the public encryption key</translation>
    </message>
    <message>
        <source>Erro importando chave pública de criptografia do servidor</source>
        <translation>Error importing the server&apos;s public encryption key</translation>
    </message>
    <message>
        <source>Erro gerando chave simétrica de criptografia</source>
        <translation>Error generating the symmetric encryption key</translation>
    </message>
    <message>
        <source>Erro exportando chave simétrica de criptografia</source>
        <translation>Error exporting the symmetric encryption key</translation>
    </message>
    <message>
        <source>Erro criptografando conteúdo da nota</source>
        <translation>Error encrypting the note&apos;s content</translation>
    </message>
    <message>
        <source>Erro decriptografando conteúdo da nota</source>
        <translation>Error decrypting the note&apos;s content</translation>
    </message>
</context>
<context>
    <name>CListaContatos</name>
    <message>
        <source>Erro criando arquivo de contatos %1
</source>
        <translation>Error creating the contacts file %1
</translation>
    </message>
</context>
<context>
    <name>CListenSocket</name>
    <message>
        <source>o computador já tem todas as suas conexões</source>
        <translation>the computer already has all of its connections</translation>
    </message>
    <message>
        <source>todas as conexões estavam ocupadas</source>
        <translation>all connections were taken</translation>
    </message>
    <message>
        <source>%1; deu lugar a outra por chegar abaixo da taxa mínima</source>
        <translation>%1; gave way to another for arriving below the minimum rate</translation>
    </message>
    <message>
        <source>%1; deu lugar a outra por ocupá-lo havia mais tempo com menos bytes</source>
        <translation>%1; gave way to another for holding it longest with the fewest bytes</translation>
    </message>
    <message>
        <source>a memória para notas em recepção estava cheia</source>
        <translation>the memory for incoming notes was full</translation>
    </message>
    <message>
        <source>o espaço reservado no disco para notas em recepção estava cheio</source>
        <translation>the disk space set aside for incoming notes was full</translation>
    </message>
    <message>
        <source>Erro criando socket para a porta %1</source>
        <translation>Error creating a socket for port %1</translation>
    </message>
    <message>
        <source>A porta já está em uso por outro programa.</source>
        <translation>The port is already in use by another program.</translation>
    </message>
    <message>
        <source>Sem permissão para usar esta porta.</source>
        <translation>No permission to use this port.</translation>
    </message>
    <message>
        <source>O endereço de escuta não pertence a este computador.</source>
        <translation>The listening address does not belong to this computer.</translation>
    </message>
    <message>
        <source>O sistema não tem recursos para mais um socket.</source>
        <translation>The system has no resources for another socket.</translation>
    </message>
    <message>
        <source>O sistema não permite escutar neste endereço.</source>
        <translation>The system does not allow listening on this address.</translation>
    </message>
    <message>
        <source>Erro abrindo porta %1
Talvez outro programa ou outra instancia do Quillpost já esteja utilizando esta porta</source>
        <translation>Error opening port %1
Another program or another instance of Quillpost may already be using this port</translation>
    </message>
</context>
<context>
    <name>CMemoryStream</name>
    <message>
        <source>leitura além do fim do anexo %1</source>
        <translation>read past the end of attachment %1</translation>
    </message>
    <message>
        <source>Erro criando arquivo de note %1
</source>
        <translation>Error creating the note file %1
</translation>
    </message>
</context>
<context>
    <name>CNoteBaseDlg</name>
    <message>
        <source>The note&apos;s title. F2 or a double click edits it.</source>
        <translation>The note&apos;s title. F2 or a double click edits it.</translation>
    </message>
    <message>
        <source>When the note was written or arrived.</source>
        <translation>When the note was written or arrived.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Takes the note off the desktop (Ctrl+F4).</source>
        <translation>Takes the note off the desktop (Ctrl+F4).</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Attachments</translation>
    </message>
    <message>
        <source>Shows the files attached to the note.</source>
        <translation>Shows the files attached to the note.</translation>
    </message>
    <message>
        <source>Always on top</source>
        <translation>Always on top</translation>
    </message>
    <message>
        <source>Keeps the note above other windows (Ctrl+T).</source>
        <translation>Keeps the note above other windows (Ctrl+T).</translation>
    </message>
    <message>
        <source>Title: %1</source>
        <translation>Title: %1</translation>
    </message>
    <message>
        <source>Date: %1</source>
        <translation>Date: %1</translation>
    </message>
</context>
<context>
    <name>CNoteDlg</name>
    <message>
        <source>About Quillpost</source>
        <translation>About Quillpost</translation>
    </message>
    <message>
        <source> - De: (%1)</source>
        <translation> - From: (%1)</translation>
    </message>
    <message>
        <source>&amp;Send...</source>
        <translation>&amp;Send...</translation>
    </message>
    <message>
        <source>Color...</source>
        <translation>Color...</translation>
    </message>
    <message>
        <source>Font...</source>
        <translation>Font...</translation>
    </message>
    <message>
        <source>Personalize...</source>
        <translation>Personalize...</translation>
    </message>
    <message>
        <source>Save default</source>
        <translation>Save as default</translation>
    </message>
    <message>
        <source>Attach...</source>
        <translation>Attach...</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Esta nota ainda está sendo enviada. Espere o fim do envio para enviá-la de novo.</source>
        <translation>This note is still being sent. Wait for the send to end before sending it again.</translation>
    </message>
    <message>
        <source>Sending status</source>
        <translation>Sending status</translation>
    </message>
    <message>
        <source>Shows which computers got the note (Ctrl+Shift+S).</source>
        <translation>Shows which computers got the note (Ctrl+Shift+S).</translation>
    </message>
    <message>
        <source>Os arquivos anexados a esta nota ainda estão sendo lidos. Espere o fim da leitura para enviá-la.</source>
        <translation>The files attached to this note are still being read. Wait until they are read before sending it.</translation>
    </message>
</context>
<context>
    <name>CNoteEdit</name>
    <message>
        <source>&amp;Arquivo</source>
        <translation>&amp;File</translation>
    </message>
</context>
<context>
    <name>COutboxDlg</name>
    <message>
        <source>Enviar agora</source>
        <translation>Send now</translation>
    </message>
    <message>
        <source>Cancelar envio</source>
        <translation>Cancel send</translation>
    </message>
    <message>
        <source>Fila de saída</source>
        <translation>Outbox</translation>
    </message>
    <message>
        <source>Destinatário</source>
        <translation>Recipient</translation>
    </message>
    <message>
        <source>Nota</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Tentativas</source>
        <translation>Attempts</translation>
    </message>
    <message>
        <source>Último motivo</source>
        <translation>Last reason</translation>
    </message>
</context>
<context>
    <name>CPersonalizarDlg</name>
    <message>
        <source>Personalize Note</source>
        <translation>Personalize Note</translation>
    </message>
    <message>
        <source>Colors</source>
        <translation>Colors</translation>
    </message>
    <message>
        <source>Title begin</source>
        <translation>Title begin</translation>
    </message>
    <message>
        <source>Title end</source>
        <translation>Title end</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Fonts</source>
        <translation>Fonts</translation>
    </message>
    <message>
        <source>Note title font</source>
        <translation>Note title font</translation>
    </message>
    <message>
        <source>Note text font</source>
        <translation>Note text font</translation>
    </message>
    <message>
        <source>Note tatus bar font</source>
        <translation>Note status bar font</translation>
    </message>
    <message>
        <source>Close at send</source>
        <translation>Close when sent</translation>
    </message>
    <message>
        <source>Define as default</source>
        <translation>Set as default</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CQuillpostApp</name>
    <message>
        <source>sessão Wayland: as notas podem não voltar aos seus lugares na tela</source>
        <translation>Wayland session: notes may not come back to their places on the screen</translation>
    </message>
    <message>
        <source>Erro desconhecido no Quillpost</source>
        <translation>Unknown error in Quillpost</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>CQuillpostDlg</name>
    <message>
        <source>Fila de saída...</source>
        <translation>Outbox...</translation>
    </message>
    <message>
        <source>Nova nota de %1</source>
        <translation>New note from %1</translation>
    </message>
    <message>
        <source>Mostrar</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Nota entregue a %1</source>
        <translation>Note delivered to %1</translation>
    </message>
    <message>
        <source>A nota &quot;%1&quot; não pôde ser entregue a %2 em %3 dias e voltou para as suas notas.</source>
        <translation>The note &quot;%1&quot; could not be delivered to %2 in %3 days and is back among your notes.</translation>
    </message>
    <message>
        <source>Fila de saída</source>
        <translation>Outbox</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Estas notas não puderam ser lidas e foram deixadas como estão:

</source>
        <translation>These notes could not be read and were left as they are:

</translation>
    </message>
    <message>
        <source>esta área de trabalho não tem área de notificação; as notas recebidas aparecem na hora, e Alt+Shift+N, S e H fazem, mostram e escondem notas</source>
        <translation>this desktop has no notification area; received notes show at once, and Alt+Shift+N, S and H make, show and hide notes</translation>
    </message>
    <message>
        <source>New Note	Alt+Shift+N</source>
        <translation>New Note	Alt+Shift+N</translation>
    </message>
    <message>
        <source>Show All	Alt+Shift+S</source>
        <translation>Show All	Alt+Shift+S</translation>
    </message>
    <message>
        <source>Hide All	Alt+Shift+H</source>
        <translation>Hide All	Alt+Shift+H</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>Estas notas não puderam ser gravadas e se perdem ao sair:

</source>
        <translation>These notes could not be saved and are lost on exit:

</translation>
    </message>
    <message>
        <source>a área de notificação apareceu; o ícone está nela</source>
        <translation>the notification area appeared; the icon is in it</translation>
    </message>
    <message>
        <source>Notas descartadas...</source>
        <translation>Discarded notes...</translation>
    </message>
    <message>
        <source>Iniciar com a sessão</source>
        <translation>Start with the session</translation>
    </message>
</context>
<context>
    <name>CSendToDlg</name>
    <message>
        <source>Na rede agora</source>
        <translation>On the network now</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Quillpost - Send to</source>
        <translation>Quillpost - Send to</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>To:</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>CStatusEnvioDlg</name>
    <message>
        <source>Enviar quando voltar</source>
        <translation>Send when it is back</translation>
    </message>
    <message>
        <source>na fila de saída: vai quando o computador voltar</source>
        <translation>in the outbox: goes when the computer is back</translation>
    </message>
    <message>
        <source>Sending Status</source>
        <translation>Sending Status</translation>
    </message>
    <message>
        <source>Computador</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>Endereço</source>
        <translation>Address</translation>
    </message>
</context>
<context>
    <name>CTrashDlg</name>
    <message>
        <source>Restaurar</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Notas descartadas</source>
        <translation>Discarded notes</translation>
    </message>
    <message>
        <source>Nota</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Descartada em</source>
        <translation>Discarded on</translation>
    </message>
    <message>
        <source>Começo do texto</source>
        <translation>Start of the text</translation>
    </message>
    <message>
        <source>Notas fechadas ficam aqui por %1 dias e depois são apagadas.</source>
        <translation>Closed notes stay here for %1 days and are then deleted.</translation>
    </message>
</context>
<context>
    <name>CliArguments</name>
    <message>
        <source>Opção desconhecida: %1</source>
        <translation>Unknown option: %1</translation>
    </message>
    <message>
        <source>Falta o valor de %1</source>
        <translation>Missing value for %1</translation>
    </message>
    <message>
        <source>Argumento inesperado: %1</source>
        <translation>Unexpected argument: %1</translation>
    </message>
</context>
<context>
    <name>CliContacts</name>
    <message>
        <source>Uso: quillpost contacts (sem argumentos)</source>
        <translation>Usage: quillpost contacts (no arguments)</translation>
    </message>
</context>
<context>
    <name>CliNotes</name>
    <message>
        <source>%1 não é uma pasta</source>
        <translation>%1 is not a folder</translation>
    </message>
    <message>
        <source>Uso: quillpost show [--notes-dir PASTA] ARQUIVO</source>
        <translation>Usage: quillpost show [--notes-dir FOLDER] FILE</translation>
    </message>
    <message>
        <source>list não recebe nomes de arquivo</source>
        <translation>list takes no file names</translation>
    </message>
    <message>
        <source>show recebe um arquivo de nota</source>
        <translation>show takes one note file</translation>
    </message>
    <message>
        <source>quillpost: %1: arquivo não encontrado</source>
        <translation>quillpost: %1: file not found</translation>
    </message>
    <message>
        <source>Arquivo: %1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>Título: %1</source>
        <translation>Title: %1</translation>
    </message>
    <message>
        <source>Data: %1</source>
        <translation>Date: %1</translation>
    </message>
    <message>
        <source>Remetente: %1</source>
        <translation>Sender: %1</translation>
    </message>
    <message>
        <source>Anexos: %1</source>
        <translation>Attachments: %1</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 bytes)</translation>
    </message>
    <message>
        <source>Corpo: %1 bytes</source>
        <translation>Body: %1 bytes</translation>
    </message>
    <message>
        <source>Uso: quillpost list [--notes-dir PASTA] [--trash]</source>
        <translation>Usage: quillpost list [--notes-dir FOLDER] [--trash]</translation>
    </message>
    <message>
        <source>a pasta de notas %1 ainda não existe</source>
        <translation>the notes folder %1 does not exist yet</translation>
    </message>
</context>
<context>
    <name>CliOutbox</name>
    <message>
        <source>Uso: quillpost outbox [--cancel ID]</source>
        <translation>Usage: quillpost outbox [--cancel ID]</translation>
    </message>
    <message>
        <source>%1: cancelado</source>
        <translation>%1: cancelled</translation>
    </message>
    <message>
        <source>Argumento inesperado: %1</source>
        <translation>Unexpected argument: %1</translation>
    </message>
</context>
<context>
    <name>CliOutput</name>
    <message>
        <source>Porta inválida: %1</source>
        <translation>Invalid port: %1</translation>
    </message>
    <message>
        <source>Endereço IPv4 inválido: %1</source>
        <translation>Invalid IPv4 address: %1</translation>
    </message>
</context>
<context>
    <name>CliPeers</name>
    <message>
        <source>Uso: quillpost peers [--wait SEGUNDOS]</source>
        <translation>Usage: quillpost peers [--wait SECONDS]</translation>
    </message>
    <message>
        <source>Argumento inesperado: %1</source>
        <translation>Unexpected argument: %1</translation>
    </message>
    <message>
        <source>Valor inválido de --wait: %1 (esperado um número de segundos, até 3600)</source>
        <translation>Invalid value of --wait: %1 (expected a number of seconds, up to 3600)</translation>
    </message>
    <message>
        <source>Descoberta desligada: a configuração &quot;Descoberta&quot; é 0</source>
        <translation>Discovery off: the setting &quot;Descoberta&quot; is 0</translation>
    </message>
    <message>
        <source>Descoberta indisponível: %1</source>
        <translation>Discovery unavailable: %1</translation>
    </message>
    <message>
        <source>Descoberta indisponível: o serviço de descoberta não respondeu</source>
        <translation>Discovery unavailable: the discovery service did not answer</translation>
    </message>
</context>
<context>
    <name>CliProgress</name>
    <message>
        <source>,</source>
        <comment>decimal separator</comment>
        <translation>.</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1% %2 de %3  %4  faltam %5</source>
        <translation>%1% %2 of %3  %4  %5 left</translation>
    </message>
</context>
<context>
    <name>CliSend</name>
    <message>
        <source>Destinatário vazio em --to.</source>
        <translation>Empty recipient in --to.</translation>
    </message>
    <message>
        <source>%1: não entregue: %2; na fila (%3)</source>
        <translation>%1: not delivered: %2; queued (%3)</translation>
    </message>
    <message>
        <source>não foi possível ler %1: %2</source>
        <translation>could not read %1: %2</translation>
    </message>
    <message>
        <source>use o texto ou --text-file, não os dois</source>
        <translation>use the text or --text-file, not both</translation>
    </message>
    <message>
        <source>não foi possível ler a entrada padrão</source>
        <translation>could not read the standard input</translation>
    </message>
    <message>
        <source>Uso: quillpost send --to MAQUINA [--to MAQUINA ...] [--title TITULO] [--attach ARQUIVO ...] [TEXTO | --text-file ARQUIVO | -] [--port PORTA] [--bind ENDERECO] [--queue]</source>
        <translation>Usage: quillpost send --to HOST [--to HOST ...] [--title TITLE] [--attach FILE ...] [TEXT | --text-file FILE | -] [--port PORT] [--bind ADDRESS] [--queue]</translation>
    </message>
    <message>
        <source>Falta o destinatário (--to).</source>
        <translation>Missing recipient (--to).</translation>
    </message>
    <message>
        <source>O título passa de %1 caracteres.</source>
        <translation>The title is longer than %1 characters.</translation>
    </message>
    <message>
        <source>Erro: %1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>Anexos demais.</source>
        <translation>Too many attachments.</translation>
    </message>
    <message>
        <source>Erro: %1 é grande demais para uma nota.</source>
        <translation>Error: %1 is too large for a note.</translation>
    </message>
    <message>
        <source>Erro: a nota passa de 4 GiB.</source>
        <translation>Error: the note is larger than 4 GiB.</translation>
    </message>
    <message>
        <source>%1: entregue a %2 (%3)</source>
        <translation>%1: delivered to %2 (%3)</translation>
    </message>
    <message>
        <source>sem nome</source>
        <translation>no name</translation>
    </message>
</context>
<context>
    <name>CliTrash</name>
    <message>
        <source>Uso: quillpost restore [--notes-dir PASTA] NOME</source>
        <translation>Usage: quillpost restore [--notes-dir FOLDER] NAME</translation>
    </message>
    <message>
        <source>restore recebe o nome de uma nota da lixeira (veja quillpost list --trash)</source>
        <translation>restore takes the name of a note in the trash (see quillpost list --trash)</translation>
    </message>
    <message>
        <source>%1 não é uma pasta</source>
        <translation>%1 is not a folder</translation>
    </message>
    <message>
        <source>a nota voltou para a pasta de notas; um Quillpost já aberto a mostra quando for iniciado de novo (no menu do ícone, &quot;Notas descartadas...&quot; traz uma nota de volta na hora)</source>
        <translation>the note is back in the notes folder; a Quillpost already open shows it when it is started again (in the icon&apos;s menu, &quot;Discarded notes...&quot; brings a note back at once)</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>quillpost: comando desconhecido: %1</source>
        <translation>quillpost: unknown command: %1</translation>
    </message>
    <message>
        <source>Uso:
  quillpost [--bind ENDERECO] [--port PORTA]
                                       o programa de área de trabalho
  quillpost --quit                     encerra o programa de área de trabalho aberto,
                                       gravando todas as notas
  quillpost --headless [--bind ENDERECO] [--port PORTA] [--notes-dir PASTA]
                                       recebe notas sem tela
  quillpost send --to MAQUINA [--to MAQUINA ...] [--title TITULO]
                 [--attach ARQUIVO ...] [TEXTO | --text-file ARQUIVO | -]
                 [--port PORTA] [--bind ENDERECO] [--queue]
                                       envia uma nota
  quillpost list [--notes-dir PASTA] [--trash]
                                       uma linha por arquivo de nota (ou da lixeira)
  quillpost show [--notes-dir PASTA] ARQUIVO
                                       uma nota: campos, anexos e texto
  quillpost restore [--notes-dir PASTA] NOME
                                       traz uma nota da lixeira de volta
  quillpost contacts                   a lista de contatos
  quillpost peers [--wait SEGUNDOS]    os computadores com Quillpost na rede
  quillpost outbox [--cancel ID]       a fila de saída
  quillpost --help                     este texto
  quillpost --version                  o nome e a versão do programa
</source>
        <translation>Usage:
  quillpost [--bind ADDRESS] [--port PORT]
                                       the desktop program
  quillpost --quit                     ends the open desktop program, saving every
                                       note
  quillpost --headless [--bind ADDRESS] [--port PORT] [--notes-dir FOLDER]
                                       receives notes without a display
  quillpost send --to HOST [--to HOST ...] [--title TITLE]
                 [--attach FILE ...] [TEXT | --text-file FILE | -]
                 [--port PORT] [--bind ADDRESS] [--queue]
                                       sends a note
  quillpost list [--notes-dir FOLDER] [--trash]
                                       one line per note file (or per note in the trash)
  quillpost show [--notes-dir FOLDER] FILE
                                       one note: fields, attachments and text
  quillpost restore [--notes-dir FOLDER] NAME
                                       brings a note back from the trash
  quillpost contacts                   the contact list
  quillpost peers [--wait SECONDS]     the computers with Quillpost on the network
  quillpost outbox [--cancel ID]       the outbox
  quillpost --help                     this text
  quillpost --version                  the program&apos;s name and version
</translation>
    </message>
</context>
<context>
    <name>FileNames</name>
    <message>
        <source>O nome do anexo é longo demais para a pasta %1:
%2</source>
        <translation>The attachment&apos;s name is too long for the folder %1:
%2</translation>
    </message>
</context>
<context>
    <name>HeadlessReceiver</name>
    <message>
        <source>Nota da fila entregue a %1: &quot;%2&quot; (%3)</source>
        <translation>Queued note delivered to %1: &quot;%2&quot; (%3)</translation>
    </message>
    <message>
        <source>Nota da fila não entregue a %1 em %2 dias: &quot;%3&quot; guardada em %4</source>
        <translation>Queued note not delivered to %1 in %2 days: &quot;%3&quot; kept in %4</translation>
    </message>
    <message>
        <source>Uso: quillpost --headless [--bind ENDERECO] [--port PORTA] [--notes-dir PASTA]</source>
        <translation>Usage: quillpost --headless [--bind ADDRESS] [--port PORT] [--notes-dir FOLDER]</translation>
    </message>
    <message>
        <source>Argumento inesperado: %1</source>
        <translation>Unexpected argument: %1</translation>
    </message>
    <message>
        <source>Não foi possível criar a pasta %1</source>
        <translation>Could not create the folder %1</translation>
    </message>
    <message>
        <source>Erro: nota de %1 não gravada: %2</source>
        <translation>Error: note from %1 not stored: %2</translation>
    </message>
    <message>
        <source>%1  de %2 (%3)  &quot;%4&quot;  %5 bytes, %6 anexo(s)</source>
        <translation>%1  from %2 (%3)  &quot;%4&quot;  %5 bytes, %6 attachment(s)</translation>
    </message>
    <message>
        <source>sem nome</source>
        <translation>no name</translation>
    </message>
    <message>
        <source>Recebendo notas em %1:%2; gravando em %3</source>
        <translation>Receiving notes on %1:%2; storing in %3</translation>
    </message>
    <message>
        <source>Encerrado.</source>
        <translation>Stopped.</translation>
    </message>
</context>
<context>
    <name>HotKeys</name>
    <message>
        <source>as teclas de atalho globais não existem nesta sessão (%1)</source>
        <translation>global hot keys do not exist in this session (%1)</translation>
    </message>
    <message>
        <source>sem conexão com o servidor X</source>
        <translation>no connection to the X server</translation>
    </message>
    <message>
        <source>o servidor X não tem tela</source>
        <translation>the X server has no screen</translation>
    </message>
</context>
<context>
    <name>Language</name>
    <message>
        <source>quillpost: %1 &quot;%2&quot; não é um idioma conhecido (en, pt_BR ou original)</source>
        <translation>quillpost: %1 &quot;%2&quot; is not a known language (en, pt_BR or original)</translation>
    </message>
</context>
<context>
    <name>LocalTime</name>
    <message>
        <source>data da nota fora do intervalo (%1)</source>
        <translation>note&apos;s date out of range (%1)</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>quillpost: este Quillpost foi construído sem o programa de área de trabalho; `quillpost --headless` recebe notas sem ele.
</source>
        <translation>quillpost: this Quillpost was built without the desktop program; `quillpost --headless` receives notes without it.
</translation>
    </message>
    <message>
        <source>quillpost: nenhuma tela encontrada. O programa de área de trabalho precisa de uma; `quillpost --headless` recebe notas sem ela.
</source>
        <translation>quillpost: no display found. The desktop program needs one; `quillpost --headless` receives notes without it.
</translation>
    </message>
    <message>
        <source>quillpost: não foi possível abrir a tela. O programa de área de trabalho precisa de uma; `quillpost --headless` recebe notas sem ela.
</source>
        <translation>quillpost: could not open the display. The desktop program needs one; `quillpost --headless` receives notes without it.
</translation>
    </message>
    <message>
        <source>quillpost: nenhuma tela encontrada, e nenhum Quillpost aberto nela para encerrar.
</source>
        <translation>quillpost: no display found, and no Quillpost open on it to end.
</translation>
    </message>
</context>
<context>
    <name>NetSettings</name>
    <message>
        <source>Valor inválido em &quot;Porta&quot;: &quot;%1&quot; (esperado um número de 1 a 65535)</source>
        <translation>Invalid value in &quot;Porta&quot;: &quot;%1&quot; (expected a number from 1 to 65535)</translation>
    </message>
    <message>
        <source>Valor inválido em &quot;EnderecoEscuta&quot;: &quot;%1&quot; (esperado um endereço IPv4, ou vazio para todos)</source>
        <translation>Invalid value in &quot;EnderecoEscuta&quot;: &quot;%1&quot; (expected an IPv4 address, or empty for all)</translation>
    </message>
</context>
<context>
    <name>NoteCodec</name>
    <message>
        <source>nota incompleta: faltam bytes</source>
        <translation>incomplete note: bytes missing</translation>
    </message>
</context>
<context>
    <name>NoteStore</name>
    <message>
        <source>Erro apagando arquivo de note %1</source>
        <translation>Error deleting the note file %1</translation>
    </message>
    <message>
        <source>%1 não voltou para as notas: %2</source>
        <translation>%1 did not come back to the notes: %2</translation>
    </message>
</context>
<context>
    <name>NoteStreamDecoder</name>
    <message>
        <source>no cabeçalho</source>
        <translation>in the header</translation>
    </message>
    <message>
        <source>nota incompleta: faltam bytes %1</source>
        <translation>incomplete note: bytes missing %1</translation>
    </message>
    <message>
        <source>no tamanho de um anexo</source>
        <translation>in an attachment&apos;s size</translation>
    </message>
    <message>
        <source>no nome de um anexo</source>
        <translation>in an attachment&apos;s name</translation>
    </message>
    <message>
        <source>nota inválida: o nome do anexo %1 passa de %2 bytes</source>
        <translation>invalid note: the name of attachment %1 is longer than %2 bytes</translation>
    </message>
    <message>
        <source>num anexo</source>
        <translation>in an attachment</translation>
    </message>
    <message>
        <source>no título</source>
        <translation>in the title</translation>
    </message>
    <message>
        <source>no corpo</source>
        <translation>in the body</translation>
    </message>
</context>
<context>
    <name>NoteTrash</name>
    <message>
        <source>Não foi possível criar a pasta %1</source>
        <translation>Could not create the folder %1</translation>
    </message>
    <message>
        <source>A nota %1 não pôde ir para a lixeira e ficou onde estava: %2</source>
        <translation>The note %1 could not go to the trash and stayed where it was: %2</translation>
    </message>
    <message>
        <source>arquivo não encontrado</source>
        <translation>file not found</translation>
    </message>
    <message>
        <source>não é um arquivo</source>
        <translation>not a file</translation>
    </message>
    <message>
        <source>a lixeira tem nomes demais iguais a %1</source>
        <translation>the trash has too many names like %1</translation>
    </message>
    <message>
        <source>%1 não é o nome de uma nota da lixeira</source>
        <translation>%1 is not the name of a note in the trash</translation>
    </message>
    <message>
        <source>%1 não está na lixeira (%2)</source>
        <translation>%1 is not in the trash (%2)</translation>
    </message>
</context>
<context>
    <name>Outbox</name>
    <message>
        <source>%1 não é um envio da fila</source>
        <translation>%1 is not a queued send</translation>
    </message>
    <message>
        <source>não foi possível criar a fila de saída %1</source>
        <translation>could not create the outbox %1</translation>
    </message>
    <message>
        <source>não foi possível reservar um nome na fila de saída %1</source>
        <translation>could not reserve a name in the outbox %1</translation>
    </message>
    <message>
        <source>não foi possível gravar %1</source>
        <translation>could not write %1</translation>
    </message>
    <message>
        <source>nenhum envio na fila com o id %1</source>
        <translation>no queued send with the id %1</translation>
    </message>
    <message>
        <source>não foi possível apagar %1</source>
        <translation>could not delete %1</translation>
    </message>
</context>
<context>
    <name>PeerDiscovery</name>
    <message>
        <source>descoberta indisponível</source>
        <translation>discovery unavailable</translation>
    </message>
    <message>
        <source>Descoberta desligada: %1</source>
        <translation>Discovery off: %1</translation>
    </message>
    <message>
        <source>Descoberta: %1</source>
        <translation>Discovery: %1</translation>
    </message>
    <message>
        <source>este programa foi feito sem descoberta de computadores</source>
        <translation>this program was built without finding computers</translation>
    </message>
    <message>
        <source>o DNS-SD do Windows não procura outros computadores (erro %1)</source>
        <translation>Windows&apos; DNS-SD does not look for other computers (error %1)</translation>
    </message>
    <message>
        <source>o Windows não anunciou este computador (erro %1)</source>
        <translation>Windows did not announce this computer (error %1)</translation>
    </message>
    <message>
        <source>o Windows não anunciou este computador</source>
        <translation>Windows did not announce this computer</translation>
    </message>
    <message>
        <source>este Windows não tem DNS-SD (Windows 10 versão 1903 ou posterior)</source>
        <translation>this Windows has no DNS-SD (Windows 10 version 1903 or later is needed)</translation>
    </message>
</context>
<context>
    <name>PickDialogs</name>
    <message>
        <source>Font</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>&amp;Color:</source>
        <translation>&amp;Color:</translation>
    </message>
</context>
<context>
    <name>ReadOnlyFile</name>
    <message>
        <source>não foi possível abrir o arquivo</source>
        <translation>could not open the file</translation>
    </message>
    <message>
        <source>não foi possível ler o tamanho do arquivo</source>
        <translation>could not read the file&apos;s size</translation>
    </message>
    <message>
        <source>o arquivo terminou antes do esperado ou não pôde ser lido</source>
        <translation>the file ended sooner than expected or could not be read</translation>
    </message>
    <message>
        <source>é uma pasta</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>não é um arquivo comum</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>o arquivo terminou antes do esperado</source>
        <translation>the file ended sooner than expected</translation>
    </message>
</context>
<context>
    <name>ResponderSession</name>
    <message>
        <source>Nota de %1 descartada: a chave de sessão não chegou a tempo</source>
        <translation>Note from %1 dropped: the session key did not arrive in time</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: o tamanho da nota não chegou a tempo depois da troca de chaves</source>
        <translation>Note from %1 dropped: the note&apos;s size did not arrive in time after the key exchange</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: chegaram %2 bytes em %3 ms, abaixo da taxa mínima de %4 bytes/s (%5 de %6 bytes recebidos)</source>
        <translation>Note from %1 dropped: %2 bytes arrived in %3 ms, below the minimum rate of %4 bytes/s (%5 of %6 bytes received)</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: %2</source>
        <translation>Note from %1 dropped: %2</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Erro de criptografia</source>
        <translation>Encryption error</translation>
    </message>
    <message>
        <source>Nota de %1 recusada: o tamanho anunciado (%2 bytes) passa do limite de %3 bytes</source>
        <translation>Note from %1 refused: the announced size (%2 bytes) is over the limit of %3 bytes</translation>
    </message>
    <message>
        <source>Nota de %1 recusada: o tamanho anunciado (%2 bytes) passa do espaço livre no disco das notas</source>
        <translation>Note from %1 refused: the announced size (%2 bytes) is over the free space on the notes&apos; disk</translation>
    </message>
    <message>
        <source>Nota de %1 recusada: não foi possível gravar na pasta %2: %3</source>
        <translation>Note from %1 refused: could not write to the folder %2: %3</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: não foi possível gravar: %2</source>
        <translation>Note from %1 dropped: could not write: %2</translation>
    </message>
    <message>
        <source>Nota de %1 recusada: as notas em recepção já ocupam o limite de %2 bytes de memória</source>
        <translation>Note from %1 refused: the incoming notes already take the limit of %2 bytes of memory</translation>
    </message>
    <message>
        <source>nota incompleta: o registro passa do tamanho anunciado (%1 bytes)</source>
        <translation>incomplete note: the record is longer than the announced size (%1 bytes)</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: chegaram %2 de %3 bytes</source>
        <translation>Note from %1 dropped: %2 of %3 bytes arrived</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: o remetente parou de enviar depois de %2 de %3 bytes</source>
        <translation>Note from %1 dropped: the sender stopped sending after %2 of %3 bytes</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: chegaram só %2 de %3 bytes no tempo permitido</source>
        <translation>Note from %1 dropped: only %2 of %3 bytes arrived in the time allowed</translation>
    </message>
</context>
<context>
    <name>SendFailure</name>
    <message>
        <source>conexão recusada (o Quillpost não está recebendo notas ali)</source>
        <translation>connection refused (Quillpost is not receiving notes there)</translation>
    </message>
    <message>
        <source>o destinatário não atendeu a tempo</source>
        <translation>the recipient did not pick up in time</translation>
    </message>
    <message>
        <source>computador não encontrado</source>
        <translation>computer not found</translation>
    </message>
    <message>
        <source>não foi possível conectar (%1)</source>
        <translation>could not connect (%1)</translation>
    </message>
    <message>
        <source>não foi possível usar o endereço local %1 (%2)</source>
        <translation>could not use the local address %1 (%2)</translation>
    </message>
    <message>
        <source>o destinatário encerrou a conexão</source>
        <translation>the recipient closed the connection</translation>
    </message>
    <message>
        <source>o destinatário não respondeu a tempo</source>
        <translation>the recipient did not answer in time</translation>
    </message>
    <message>
        <source>o destinatário recusou a chave de sessão</source>
        <translation>the recipient refused the session key</translation>
    </message>
    <message>
        <source>o destinatário não gravou a nota (conexão interrompida)</source>
        <translation>the recipient did not store the note (connection broken)</translation>
    </message>
    <message>
        <source>o destinatário não confirmou o recebimento da nota</source>
        <translation>the recipient did not confirm receiving the note</translation>
    </message>
    <message>
        <source>a nota é grande demais para ser enviada</source>
        <translation>the note is too large to be sent</translation>
    </message>
    <message>
        <source>não entregue: %1</source>
        <translation>not delivered: %1</translation>
    </message>
</context>
<context>
    <name>Shell</name>
    <message>
        <source>Não foi possível criar a pasta temporária: %1</source>
        <translation>Could not create the temporary folder: %1</translation>
    </message>
    <message>
        <source>Não foi possível criar a pasta temporária em %1</source>
        <translation>Could not create the temporary folder in %1</translation>
    </message>
    <message>
        <source>Não há programa para abrir o arquivo %1</source>
        <translation>There is no program to open the file %1</translation>
    </message>
    <message>
        <source>Não foi possível abrir o arquivo %1</source>
        <translation>Could not open the file %1</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>não foi possível criar %1; outro Quillpost nesta tela não será percebido</source>
        <translation>could not create %1; another Quillpost on this display will not be noticed</translation>
    </message>
    <message>
        <source>O Quillpost já está aberto nesta tela, mas não respondeu.</source>
        <translation>Quillpost is already open on this display, but did not answer.</translation>
    </message>
    <message>
        <source>outro Quillpost nesta tela não poderá chamar este: %1</source>
        <translation>another Quillpost on this display will not be able to call this one: %1</translation>
    </message>
    <message>
        <source>Nenhum Quillpost está aberto nesta tela.</source>
        <translation>No Quillpost is open on this display.</translation>
    </message>
    <message>
        <source>O Quillpost aberto nesta tela não respondeu a tempo.</source>
        <translation>The Quillpost open on this display did not answer in time.</translation>
    </message>
    <message>
        <source>O Quillpost foi encerrado, mas algumas notas não puderam ser gravadas.</source>
        <translation>Quillpost was ended, but some notes could not be saved.</translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>arquivo não encontrado</source>
        <translation>file not found</translation>
    </message>
</context>
</TS>
