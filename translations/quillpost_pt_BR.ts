<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>AttachmentReader</name>
    <message>
        <source>Não foi possível ler o arquivo %1: %2</source>
        <translation>Não foi possível ler o arquivo %1: %2</translation>
    </message>
    <message>
        <source>O arquivo %1 não cabe numa nota: uma nota com seus anexos tem no máximo %2 bytes.</source>
        <translation>O arquivo %1 não cabe numa nota: uma nota com seus anexos tem no máximo %2 bytes.</translation>
    </message>
    <message>
        <source>é uma pasta</source>
        <translation>é uma pasta</translation>
    </message>
    <message>
        <source>falta memória</source>
        <translation>falta memória</translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>Não foi possível criar a pasta %1.</source>
        <translation>Não foi possível criar a pasta %1.</translation>
    </message>
    <message>
        <source>Não foi possível gravar %1:
%2</source>
        <translation>Não foi possível gravar %1:
%2</translation>
    </message>
    <message>
        <source>Não foi possível apagar %1:
%2</source>
        <translation>Não foi possível apagar %1:
%2</translation>
    </message>
    <message>
        <source>Não foi possível gravar %1 no registro.</source>
        <translation>Não foi possível gravar %1 no registro.</translation>
    </message>
    <message>
        <source>Não foi possível apagar %1 do registro.</source>
        <translation>Não foi possível apagar %1 do registro.</translation>
    </message>
</context>
<context>
    <name>AvahiDiscovery</name>
    <message>
        <source>o daemon Avahi parou</source>
        <translation>o daemon Avahi parou</translation>
    </message>
    <message>
        <source>o Avahi não anunciou este computador: %1</source>
        <translation>o Avahi não anunciou este computador: %1</translation>
    </message>
    <message>
        <source>o Avahi não procura outros computadores: %1</source>
        <translation>o Avahi não procura outros computadores: %1</translation>
    </message>
    <message>
        <source>sem barramento de sistema do D-Bus (%1)</source>
        <translation>sem barramento de sistema do D-Bus (%1)</translation>
    </message>
    <message>
        <source>nenhum daemon Avahi no barramento de sistema (%1)</source>
        <translation>nenhum daemon Avahi no barramento de sistema (%1)</translation>
    </message>
    <message>
        <source>o daemon Avahi falhou: %1</source>
        <translation>o daemon Avahi falhou: %1</translation>
    </message>
    <message>
        <source>o Avahi não anunciou este computador: nome em conflito (%1)</source>
        <translation>o Avahi não anunciou este computador: nome em conflito (%1)</translation>
    </message>
    <message>
        <source>o daemon Avahi é antigo demais (0.8 ou mais novo)</source>
        <translation>o daemon Avahi é antigo demais (0.8 ou mais novo)</translation>
    </message>
</context>
<context>
    <name>CAnexosDlg</name>
    <message>
        <source>Todos os Arquivos (*.*)</source>
        <translation>Todos os Arquivos (*.*)</translation>
    </message>
    <message>
        <source>Todos os Arquivos (*)</source>
        <translation>Todos os Arquivos (*)</translation>
    </message>
    <message>
        <source>Quillpost - Attach</source>
        <translation>Quillpost - Anexos</translation>
    </message>
    <message>
        <source>Attach list</source>
        <translation>Arquivos anexados</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Adicionar</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remover</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Salvar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Selecione os itens da lista que você deseja salvar nesta pasta</source>
        <translation>Selecione os itens da lista que você deseja salvar nesta pasta</translation>
    </message>
    <message>
        <source>Seleciona a pasta de destino</source>
        <translation>Selecione a pasta de destino</translation>
    </message>
</context>
<context>
    <name>CClientSocket</name>
    <message>
        <source>Ocorreu um erro</source>
        <translation>Ocorreu um erro</translation>
    </message>
</context>
<context>
    <name>CCrypt</name>
    <message>
        <source>%1
Código do Erro: %2</source>
        <translation>%1
Código do erro: %2</translation>
    </message>
    <message>
        <source>Erro gerando par de chaves de criptografia pública/privada</source>
        <translation>Erro gerando par de chaves de criptografia pública/privada</translation>
    </message>
    <message>
        <source>Erro exportando chave pública de criptografia</source>
        <translation>Erro exportando chave pública de criptografia</translation>
    </message>
    <message>
        <source>Erro importando chave pública de criptografia do servidor</source>
        <translation>Erro importando chave pública de criptografia do servidor</translation>
    </message>
    <message>
        <source>Erro gerando chave simétrica de criptografia</source>
        <translation>Erro gerando chave simétrica de criptografia</translation>
    </message>
    <message>
        <source>Erro exportando chave simétrica de criptografia</source>
        <translation>Erro exportando chave simétrica de criptografia</translation>
    </message>
    <message>
        <source>Erro criptografando conteúdo da nota</source>
        <translation>Erro criptografando conteúdo da nota</translation>
    </message>
    <message>
        <source>Erro decriptografando conteúdo da nota</source>
        <translation>Erro decriptografando conteúdo da nota</translation>
    </message>
</context>
<context>
    <name>CListaContatos</name>
    <message>
        <source>Erro criando arquivo de contatos %1
</source>
        <translation>Erro criando arquivo de contatos %1
</translation>
    </message>
</context>
<context>
    <name>CListenSocket</name>
    <message>
        <source>o computador já tem todas as suas conexões</source>
        <translation>o computador já tem todas as suas conexões</translation>
    </message>
    <message>
        <source>todas as conexões estavam ocupadas</source>
        <translation>todas as conexões estavam ocupadas</translation>
    </message>
    <message>
        <source>%1; deu lugar a outra por chegar abaixo da taxa mínima</source>
        <translation>%1; deu lugar a outra por chegar abaixo da taxa mínima</translation>
    </message>
    <message>
        <source>%1; deu lugar a outra por ocupá-lo havia mais tempo com menos bytes</source>
        <translation>%1; deu lugar a outra por ocupá-lo havia mais tempo com menos bytes</translation>
    </message>
    <message>
        <source>a memória para notas em recepção estava cheia</source>
        <translation>a memória para notas em recepção estava cheia</translation>
    </message>
    <message>
        <source>o espaço reservado no disco para notas em recepção estava cheio</source>
        <translation>o espaço reservado no disco para notas em recepção estava cheio</translation>
    </message>
    <message>
        <source>Erro criando socket para a porta %1</source>
        <translation>Erro criando socket para a porta %1</translation>
    </message>
    <message>
        <source>A porta já está em uso por outro programa.</source>
        <translation>A porta já está em uso por outro programa.</translation>
    </message>
    <message>
        <source>Sem permissão para usar esta porta.</source>
        <translation>Sem permissão para usar esta porta.</translation>
    </message>
    <message>
        <source>O endereço de escuta não pertence a este computador.</source>
        <translation>O endereço de escuta não pertence a este computador.</translation>
    </message>
    <message>
        <source>O sistema não tem recursos para mais um socket.</source>
        <translation>O sistema não tem recursos para mais um socket.</translation>
    </message>
    <message>
        <source>O sistema não permite escutar neste endereço.</source>
        <translation>O sistema não permite escutar neste endereço.</translation>
    </message>
    <message>
        <source>Erro abrindo porta %1
Talvez outro programa ou outra instancia do Quillpost já esteja utilizando esta porta</source>
        <translation>Erro abrindo a porta %1
Talvez outro programa ou outra instância do Quillpost já esteja usando esta porta</translation>
    </message>
</context>
<context>
    <name>CMemoryStream</name>
    <message>
        <source>leitura além do fim do anexo %1</source>
        <translation>leitura além do fim do anexo %1</translation>
    </message>
    <message>
        <source>Erro criando arquivo de note %1
</source>
        <translation>Erro criando o arquivo de nota %1
</translation>
    </message>
</context>
<context>
    <name>CNoteBaseDlg</name>
    <message>
        <source>The note&apos;s title. F2 or a double click edits it.</source>
        <translation>O título da nota. F2 ou um clique duplo o editam.</translation>
    </message>
    <message>
        <source>When the note was written or arrived.</source>
        <translation>Quando a nota foi escrita ou chegou.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Takes the note off the desktop (Ctrl+F4).</source>
        <translation>Tira a nota da área de trabalho (Ctrl+F4).</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Anexos</translation>
    </message>
    <message>
        <source>Shows the files attached to the note.</source>
        <translation>Mostra os arquivos anexados à nota.</translation>
    </message>
    <message>
        <source>Always on top</source>
        <translation>Sempre visível</translation>
    </message>
    <message>
        <source>Keeps the note above other windows (Ctrl+T).</source>
        <translation>Mantém a nota acima das outras janelas (Ctrl+T).</translation>
    </message>
    <message>
        <source>Title: %1</source>
        <translation>Título: %1</translation>
    </message>
    <message>
        <source>Date: %1</source>
        <translation>Data: %1</translation>
    </message>
</context>
<context>
    <name>CNoteDlg</name>
    <message>
        <source>About Quillpost</source>
        <translation>Sobre o Quillpost</translation>
    </message>
    <message>
        <source> - De: (%1)</source>
        <translation> - De: (%1)</translation>
    </message>
    <message>
        <source>&amp;Send...</source>
        <translation>&amp;Enviar...</translation>
    </message>
    <message>
        <source>Color...</source>
        <translation>Cor...</translation>
    </message>
    <message>
        <source>Font...</source>
        <translation>Fonte...</translation>
    </message>
    <message>
        <source>Personalize...</source>
        <translation>Personalizar...</translation>
    </message>
    <message>
        <source>Save default</source>
        <translation>Salvar como padrão</translation>
    </message>
    <message>
        <source>Attach...</source>
        <translation>Anexar...</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>Esta nota ainda está sendo enviada. Espere o fim do envio para enviá-la de novo.</source>
        <translation>Esta nota ainda está sendo enviada. Espere o fim do envio para enviá-la de novo.</translation>
    </message>
    <message>
        <source>Sending status</source>
        <translation>Status do envio</translation>
    </message>
    <message>
        <source>Shows which computers got the note (Ctrl+Shift+S).</source>
        <translation>Mostra quais computadores receberam a nota (Ctrl+Shift+S).</translation>
    </message>
    <message>
        <source>Os arquivos anexados a esta nota ainda estão sendo lidos. Espere o fim da leitura para enviá-la.</source>
        <translation>Os arquivos anexados a esta nota ainda estão sendo lidos. Espere o fim da leitura para enviá-la.</translation>
    </message>
</context>
<context>
    <name>CNoteEdit</name>
    <message>
        <source>&amp;Arquivo</source>
        <translation>&amp;Arquivo</translation>
    </message>
</context>
<context>
    <name>COutboxDlg</name>
    <message>
        <source>Enviar agora</source>
        <translation>Enviar agora</translation>
    </message>
    <message>
        <source>Cancelar envio</source>
        <translation>Cancelar envio</translation>
    </message>
    <message>
        <source>Fila de saída</source>
        <translation>Fila de saída</translation>
    </message>
    <message>
        <source>Destinatário</source>
        <translation>Destinatário</translation>
    </message>
    <message>
        <source>Nota</source>
        <translation>Nota</translation>
    </message>
    <message>
        <source>Tentativas</source>
        <translation>Tentativas</translation>
    </message>
    <message>
        <source>Último motivo</source>
        <translation>Último motivo</translation>
    </message>
</context>
<context>
    <name>CPersonalizarDlg</name>
    <message>
        <source>Personalize Note</source>
        <translation>Personalizar nota</translation>
    </message>
    <message>
        <source>Colors</source>
        <translation>Cores</translation>
    </message>
    <message>
        <source>Title begin</source>
        <translation>Início do título</translation>
    </message>
    <message>
        <source>Title end</source>
        <translation>Fim do título</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Cor</translation>
    </message>
    <message>
        <source>Fonts</source>
        <translation>Fontes</translation>
    </message>
    <message>
        <source>Note title font</source>
        <translation>Fonte do título da nota</translation>
    </message>
    <message>
        <source>Note text font</source>
        <translation>Fonte do texto da nota</translation>
    </message>
    <message>
        <source>Note tatus bar font</source>
        <translation>Fonte da barra de status da nota</translation>
    </message>
    <message>
        <source>Close at send</source>
        <translation>Fechar ao enviar</translation>
    </message>
    <message>
        <source>Define as default</source>
        <translation>Definir como padrão</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>CQuillpostApp</name>
    <message>
        <source>sessão Wayland: as notas podem não voltar aos seus lugares na tela</source>
        <translation>sessão Wayland: as notas podem não voltar aos seus lugares na tela</translation>
    </message>
    <message>
        <source>Erro desconhecido no Quillpost</source>
        <translation>Erro desconhecido no Quillpost</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Erro</translation>
    </message>
</context>
<context>
    <name>CQuillpostDlg</name>
    <message>
        <source>Fila de saída...</source>
        <translation>Fila de saída...</translation>
    </message>
    <message>
        <source>Nova nota de %1</source>
        <translation>Nova nota de %1</translation>
    </message>
    <message>
        <source>Mostrar</source>
        <translation>Mostrar</translation>
    </message>
    <message>
        <source>Nota entregue a %1</source>
        <translation>Nota entregue a %1</translation>
    </message>
    <message>
        <source>A nota &quot;%1&quot; não pôde ser entregue a %2 em %3 dias e voltou para as suas notas.</source>
        <translation>A nota &quot;%1&quot; não pôde ser entregue a %2 em %3 dias e voltou para as suas notas.</translation>
    </message>
    <message>
        <source>Fila de saída</source>
        <translation>Fila de saída</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>Estas notas não puderam ser lidas e foram deixadas como estão:

</source>
        <translation>Estas notas não puderam ser lidas e foram deixadas como estão:

</translation>
    </message>
    <message>
        <source>esta área de trabalho não tem área de notificação; as notas recebidas aparecem na hora, e Alt+Shift+N, S e H fazem, mostram e escondem notas</source>
        <translation>esta área de trabalho não tem área de notificação; as notas recebidas aparecem na hora, e Alt+Shift+N, S e H fazem, mostram e escondem notas</translation>
    </message>
    <message>
        <source>New Note	Alt+Shift+N</source>
        <translation>Nova nota	Alt+Shift+N</translation>
    </message>
    <message>
        <source>Show All	Alt+Shift+S</source>
        <translation>Mostrar todas	Alt+Shift+S</translation>
    </message>
    <message>
        <source>Hide All	Alt+Shift+H</source>
        <translation>Esconder todas	Alt+Shift+H</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Sair</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>Sobre...</translation>
    </message>
    <message>
        <source>Estas notas não puderam ser gravadas e se perdem ao sair:

</source>
        <translation>Estas notas não puderam ser gravadas e se perdem ao sair:

</translation>
    </message>
    <message>
        <source>a área de notificação apareceu; o ícone está nela</source>
        <translation>a área de notificação apareceu; o ícone está nela</translation>
    </message>
    <message>
        <source>Notas descartadas...</source>
        <translation>Notas descartadas...</translation>
    </message>
    <message>
        <source>Iniciar com a sessão</source>
        <translation>Iniciar com a sessão</translation>
    </message>
</context>
<context>
    <name>CSendToDlg</name>
    <message>
        <source>Na rede agora</source>
        <translation>Na rede agora</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Quillpost - Send to</source>
        <translation>Quillpost - Enviar para</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>Para:</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>Computador</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Endereço</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Erro</translation>
    </message>
</context>
<context>
    <name>CStatusEnvioDlg</name>
    <message>
        <source>Enviar quando voltar</source>
        <translation>Enviar quando voltar</translation>
    </message>
    <message>
        <source>na fila de saída: vai quando o computador voltar</source>
        <translation>na fila de saída: vai quando o computador voltar</translation>
    </message>
    <message>
        <source>Sending Status</source>
        <translation>Status do envio</translation>
    </message>
    <message>
        <source>Computador</source>
        <translation>Computador</translation>
    </message>
    <message>
        <source>Endereço</source>
        <translation>Endereço</translation>
    </message>
</context>
<context>
    <name>CTrashDlg</name>
    <message>
        <source>Restaurar</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Notas descartadas</source>
        <translation>Notas descartadas</translation>
    </message>
    <message>
        <source>Nota</source>
        <translation>Nota</translation>
    </message>
    <message>
        <source>Descartada em</source>
        <translation>Descartada em</translation>
    </message>
    <message>
        <source>Começo do texto</source>
        <translation>Começo do texto</translation>
    </message>
    <message>
        <source>Notas fechadas ficam aqui por %1 dias e depois são apagadas.</source>
        <translation>Notas fechadas ficam aqui por %1 dias e depois são apagadas.</translation>
    </message>
</context>
<context>
    <name>CliArguments</name>
    <message>
        <source>Opção desconhecida: %1</source>
        <translation>Opção desconhecida: %1</translation>
    </message>
    <message>
        <source>Falta o valor de %1</source>
        <translation>Falta o valor de %1</translation>
    </message>
    <message>
        <source>Argumento inesperado: %1</source>
        <translation>Argumento inesperado: %1</translation>
    </message>
</context>
<context>
    <name>CliContacts</name>
    <message>
        <source>Uso: quillpost contacts (sem argumentos)</source>
        <translation>Uso: quillpost contacts (sem argumentos)</translation>
    </message>
</context>
<context>
    <name>CliNotes</name>
    <message>
        <source>%1 não é uma pasta</source>
        <translation>%1 não é uma pasta</translation>
    </message>
    <message>
        <source>Uso: quillpost show [--notes-dir PASTA] ARQUIVO</source>
        <translation>Uso: quillpost show [--notes-dir PASTA] ARQUIVO</translation>
    </message>
    <message>
        <source>list não recebe nomes de arquivo</source>
        <translation>list não recebe nomes de arquivo</translation>
    </message>
    <message>
        <source>show recebe um arquivo de nota</source>
        <translation>show recebe um arquivo de nota</translation>
    </message>
    <message>
        <source>quillpost: %1: arquivo não encontrado</source>
        <translation>quillpost: %1: arquivo não encontrado</translation>
    </message>
    <message>
        <source>Arquivo: %1</source>
        <translation>Arquivo: %1</translation>
    </message>
    <message>
        <source>Título: %1</source>
        <translation>Título: %1</translation>
    </message>
    <message>
        <source>Data: %1</source>
        <translation>Data: %1</translation>
    </message>
    <message>
        <source>Remetente: %1</source>
        <translation>Remetente: %1</translation>
    </message>
    <message>
        <source>Anexos: %1</source>
        <translation>Anexos: %1</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 bytes)</translation>
    </message>
    <message>
        <source>Corpo: %1 bytes</source>
        <translation>Corpo: %1 bytes</translation>
    </message>
    <message>
        <source>Uso: quillpost list [--notes-dir PASTA] [--trash]</source>
        <translation>Uso: quillpost list [--notes-dir PASTA] [--trash]</translation>
    </message>
    <message>
        <source>a pasta de notas %1 ainda não existe</source>
        <translation>a pasta de notas %1 ainda não existe</translation>
    </message>
</context>
<context>
    <name>CliOutbox</name>
    <message>
        <source>Uso: quillpost outbox [--cancel ID]</source>
        <translation>Uso: quillpost outbox [--cancel ID]</translation>
    </message>
    <message>
        <source>%1: cancelado</source>
        <translation>%1: cancelado</translation>
    </message>
    <message>
        <source>Argumento inesperado: %1</source>
        <translation>Argumento inesperado: %1</translation>
    </message>
</context>
<context>
    <name>CliOutput</name>
    <message>
        <source>Porta inválida: %1</source>
        <translation>Porta inválida: %1</translation>
    </message>
    <message>
        <source>Endereço IPv4 inválido: %1</source>
        <translation>Endereço IPv4 inválido: %1</translation>
    </message>
</context>
<context>
    <name>CliPeers</name>
    <message>
        <source>Uso: quillpost peers [--wait SEGUNDOS]</source>
        <translation>Uso: quillpost peers [--wait SEGUNDOS]</translation>
    </message>
    <message>
        <source>Argumento inesperado: %1</source>
        <translation>Argumento inesperado: %1</translation>
    </message>
    <message>
        <source>Valor inválido de --wait: %1 (esperado um número de segundos, até 3600)</source>
        <translation>Valor inválido de --wait: %1 (esperado um número de segundos, até 3600)</translation>
    </message>
    <message>
        <source>Descoberta desligada: a configuração &quot;Descoberta&quot; é 0</source>
        <translation>Descoberta desligada: a configuração &quot;Descoberta&quot; é 0</translation>
    </message>
    <message>
        <source>Descoberta indisponível: %1</source>
        <translation>Descoberta indisponível: %1</translation>
    </message>
    <message>
        <source>Descoberta indisponível: o serviço de descoberta não respondeu</source>
        <translation>Descoberta indisponível: o serviço de descoberta não respondeu</translation>
    </message>
</context>
<context>
    <name>CliProgress</name>
    <message>
        <source>,</source>
        <comment>decimal separator</comment>
        <translation>,</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1% %2 de %3  %4  faltam %5</source>
        <translation>%1% %2 de %3  %4  faltam %5</translation>
    </message>
</context>
<context>
    <name>CliSend</name>
    <message>
        <source>Destinatário vazio em --to.</source>
        <translation>Destinatário vazio em --to.</translation>
    </message>
    <message>
        <source>%1: não entregue: %2; na fila (%3)</source>
        <translation>%1: não entregue: %2; na fila (%3)</translation>
    </message>
    <message>
        <source>não foi possível ler %1: %2</source>
        <translation>não foi possível ler %1: %2</translation>
    </message>
    <message>
        <source>use o texto ou --text-file, não os dois</source>
        <translation>use o texto ou --text-file, não os dois</translation>
    </message>
    <message>
        <source>não foi possível ler a entrada padrão</source>
        <translation>não foi possível ler a entrada padrão</translation>
    </message>
    <message>
        <source>Uso: quillpost send --to MAQUINA [--to MAQUINA ...] [--title TITULO] [--attach ARQUIVO ...] [TEXTO | --text-file ARQUIVO | -] [--port PORTA] [--bind ENDERECO] [--queue]</source>
        <translation>Uso: quillpost send --to MAQUINA [--to MAQUINA ...] [--title TITULO] [--attach ARQUIVO ...] [TEXTO | --text-file ARQUIVO | -] [--port PORTA] [--bind ENDERECO] [--queue]</translation>
    </message>
    <message>
        <source>Falta o destinatário (--to).</source>
        <translation>Falta o destinatário (--to).</translation>
    </message>
    <message>
        <source>O título passa de %1 caracteres.</source>
        <translation>O título passa de %1 caracteres.</translation>
    </message>
    <message>
        <source>Erro: %1</source>
        <translation>Erro: %1</translation>
    </message>
    <message>
        <source>Anexos demais.</source>
        <translation>Anexos demais.</translation>
    </message>
    <message>
        <source>Erro: %1 é grande demais para uma nota.</source>
        <translation>Erro: %1 é grande demais para uma nota.</translation>
    </message>
    <message>
        <source>Erro: a nota passa de 4 GiB.</source>
        <translation>Erro: a nota passa de 4 GiB.</translation>
    </message>
    <message>
        <source>%1: entregue a %2 (%3)</source>
        <translation>%1: entregue a %2 (%3)</translation>
    </message>
    <message>
        <source>sem nome</source>
        <translation>sem nome</translation>
    </message>
</context>
<context>
    <name>CliTrash</name>
    <message>
        <source>Uso: quillpost restore [--notes-dir PASTA] NOME</source>
        <translation>Uso: quillpost restore [--notes-dir PASTA] NOME</translation>
    </message>
    <message>
        <source>restore recebe o nome de uma nota da lixeira (veja quillpost list --trash)</source>
        <translation>restore recebe o nome de uma nota da lixeira (veja quillpost list --trash)</translation>
    </message>
    <message>
        <source>%1 não é uma pasta</source>
        <translation>%1 não é uma pasta</translation>
    </message>
    <message>
        <source>a nota voltou para a pasta de notas; um Quillpost já aberto a mostra quando for iniciado de novo (no menu do ícone, &quot;Notas descartadas...&quot; traz uma nota de volta na hora)</source>
        <translation>a nota voltou para a pasta de notas; um Quillpost já aberto a mostra quando for iniciado de novo (no menu do ícone, &quot;Notas descartadas...&quot; traz uma nota de volta na hora)</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>quillpost: comando desconhecido: %1</source>
        <translation>quillpost: comando desconhecido: %1</translation>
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
        <translation>Uso:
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
</translation>
    </message>
</context>
<context>
    <name>FileNames</name>
    <message>
        <source>O nome do anexo é longo demais para a pasta %1:
%2</source>
        <translation>O nome do anexo é longo demais para a pasta %1:
%2</translation>
    </message>
</context>
<context>
    <name>HeadlessReceiver</name>
    <message>
        <source>Nota da fila entregue a %1: &quot;%2&quot; (%3)</source>
        <translation>Nota da fila entregue a %1: &quot;%2&quot; (%3)</translation>
    </message>
    <message>
        <source>Nota da fila não entregue a %1 em %2 dias: &quot;%3&quot; guardada em %4</source>
        <translation>Nota da fila não entregue a %1 em %2 dias: &quot;%3&quot; guardada em %4</translation>
    </message>
    <message>
        <source>Uso: quillpost --headless [--bind ENDERECO] [--port PORTA] [--notes-dir PASTA]</source>
        <translation>Uso: quillpost --headless [--bind ENDERECO] [--port PORTA] [--notes-dir PASTA]</translation>
    </message>
    <message>
        <source>Argumento inesperado: %1</source>
        <translation>Argumento inesperado: %1</translation>
    </message>
    <message>
        <source>Não foi possível criar a pasta %1</source>
        <translation>Não foi possível criar a pasta %1</translation>
    </message>
    <message>
        <source>Erro: nota de %1 não gravada: %2</source>
        <translation>Erro: nota de %1 não gravada: %2</translation>
    </message>
    <message>
        <source>%1  de %2 (%3)  &quot;%4&quot;  %5 bytes, %6 anexo(s)</source>
        <translation>%1  de %2 (%3)  &quot;%4&quot;  %5 bytes, %6 anexo(s)</translation>
    </message>
    <message>
        <source>sem nome</source>
        <translation>sem nome</translation>
    </message>
    <message>
        <source>Recebendo notas em %1:%2; gravando em %3</source>
        <translation>Recebendo notas em %1:%2; gravando em %3</translation>
    </message>
    <message>
        <source>Encerrado.</source>
        <translation>Encerrado.</translation>
    </message>
</context>
<context>
    <name>HotKeys</name>
    <message>
        <source>as teclas de atalho globais não existem nesta sessão (%1)</source>
        <translation>as teclas de atalho globais não existem nesta sessão (%1)</translation>
    </message>
    <message>
        <source>sem conexão com o servidor X</source>
        <translation>sem conexão com o servidor X</translation>
    </message>
    <message>
        <source>o servidor X não tem tela</source>
        <translation>o servidor X não tem tela</translation>
    </message>
</context>
<context>
    <name>Language</name>
    <message>
        <source>quillpost: %1 &quot;%2&quot; não é um idioma conhecido (en, pt_BR ou original)</source>
        <translation>quillpost: %1 &quot;%2&quot; não é um idioma conhecido (en, pt_BR ou original)</translation>
    </message>
</context>
<context>
    <name>LocalTime</name>
    <message>
        <source>data da nota fora do intervalo (%1)</source>
        <translation>data da nota fora do intervalo (%1)</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>quillpost: este Quillpost foi construído sem o programa de área de trabalho; `quillpost --headless` recebe notas sem ele.
</source>
        <translation>quillpost: este Quillpost foi construído sem o programa de área de trabalho; `quillpost --headless` recebe notas sem ele.
</translation>
    </message>
    <message>
        <source>quillpost: nenhuma tela encontrada. O programa de área de trabalho precisa de uma; `quillpost --headless` recebe notas sem ela.
</source>
        <translation>quillpost: nenhuma tela encontrada. O programa de área de trabalho precisa de uma; `quillpost --headless` recebe notas sem ela.
</translation>
    </message>
    <message>
        <source>quillpost: não foi possível abrir a tela. O programa de área de trabalho precisa de uma; `quillpost --headless` recebe notas sem ela.
</source>
        <translation>quillpost: não foi possível abrir a tela. O programa de área de trabalho precisa de uma; `quillpost --headless` recebe notas sem ela.
</translation>
    </message>
    <message>
        <source>quillpost: nenhuma tela encontrada, e nenhum Quillpost aberto nela para encerrar.
</source>
        <translation>quillpost: nenhuma tela encontrada, e nenhum Quillpost aberto nela para encerrar.
</translation>
    </message>
</context>
<context>
    <name>NetSettings</name>
    <message>
        <source>Valor inválido em &quot;Porta&quot;: &quot;%1&quot; (esperado um número de 1 a 65535)</source>
        <translation>Valor inválido em &quot;Porta&quot;: &quot;%1&quot; (esperado um número de 1 a 65535)</translation>
    </message>
    <message>
        <source>Valor inválido em &quot;EnderecoEscuta&quot;: &quot;%1&quot; (esperado um endereço IPv4, ou vazio para todos)</source>
        <translation>Valor inválido em &quot;EnderecoEscuta&quot;: &quot;%1&quot; (esperado um endereço IPv4, ou vazio para todos)</translation>
    </message>
</context>
<context>
    <name>NoteCodec</name>
    <message>
        <source>nota incompleta: faltam bytes</source>
        <translation>nota incompleta: faltam bytes</translation>
    </message>
</context>
<context>
    <name>NoteStore</name>
    <message>
        <source>Erro apagando arquivo de note %1</source>
        <translation>Erro apagando o arquivo de nota %1</translation>
    </message>
    <message>
        <source>%1 não voltou para as notas: %2</source>
        <translation>%1 não voltou para as notas: %2</translation>
    </message>
</context>
<context>
    <name>NoteStreamDecoder</name>
    <message>
        <source>no cabeçalho</source>
        <translation>no cabeçalho</translation>
    </message>
    <message>
        <source>nota incompleta: faltam bytes %1</source>
        <translation>nota incompleta: faltam bytes %1</translation>
    </message>
    <message>
        <source>no tamanho de um anexo</source>
        <translation>no tamanho de um anexo</translation>
    </message>
    <message>
        <source>no nome de um anexo</source>
        <translation>no nome de um anexo</translation>
    </message>
    <message>
        <source>nota inválida: o nome do anexo %1 passa de %2 bytes</source>
        <translation>nota inválida: o nome do anexo %1 passa de %2 bytes</translation>
    </message>
    <message>
        <source>num anexo</source>
        <translation>num anexo</translation>
    </message>
    <message>
        <source>no título</source>
        <translation>no título</translation>
    </message>
    <message>
        <source>no corpo</source>
        <translation>no corpo</translation>
    </message>
</context>
<context>
    <name>NoteTrash</name>
    <message>
        <source>Não foi possível criar a pasta %1</source>
        <translation>Não foi possível criar a pasta %1</translation>
    </message>
    <message>
        <source>A nota %1 não pôde ir para a lixeira e ficou onde estava: %2</source>
        <translation>A nota %1 não pôde ir para a lixeira e ficou onde estava: %2</translation>
    </message>
    <message>
        <source>arquivo não encontrado</source>
        <translation>arquivo não encontrado</translation>
    </message>
    <message>
        <source>não é um arquivo</source>
        <translation>não é um arquivo</translation>
    </message>
    <message>
        <source>a lixeira tem nomes demais iguais a %1</source>
        <translation>a lixeira tem nomes demais iguais a %1</translation>
    </message>
    <message>
        <source>%1 não é o nome de uma nota da lixeira</source>
        <translation>%1 não é o nome de uma nota da lixeira</translation>
    </message>
    <message>
        <source>%1 não está na lixeira (%2)</source>
        <translation>%1 não está na lixeira (%2)</translation>
    </message>
</context>
<context>
    <name>Outbox</name>
    <message>
        <source>%1 não é um envio da fila</source>
        <translation>%1 não é um envio da fila</translation>
    </message>
    <message>
        <source>não foi possível criar a fila de saída %1</source>
        <translation>não foi possível criar a fila de saída %1</translation>
    </message>
    <message>
        <source>não foi possível reservar um nome na fila de saída %1</source>
        <translation>não foi possível reservar um nome na fila de saída %1</translation>
    </message>
    <message>
        <source>não foi possível gravar %1</source>
        <translation>não foi possível gravar %1</translation>
    </message>
    <message>
        <source>nenhum envio na fila com o id %1</source>
        <translation>nenhum envio na fila com o id %1</translation>
    </message>
    <message>
        <source>não foi possível apagar %1</source>
        <translation>não foi possível apagar %1</translation>
    </message>
</context>
<context>
    <name>PeerDiscovery</name>
    <message>
        <source>descoberta indisponível</source>
        <translation>descoberta indisponível</translation>
    </message>
    <message>
        <source>Descoberta desligada: %1</source>
        <translation>Descoberta desligada: %1</translation>
    </message>
    <message>
        <source>Descoberta: %1</source>
        <translation>Descoberta: %1</translation>
    </message>
    <message>
        <source>este programa foi feito sem descoberta de computadores</source>
        <translation>este programa foi feito sem descoberta de computadores</translation>
    </message>
    <message>
        <source>o DNS-SD do Windows não procura outros computadores (erro %1)</source>
        <translation>o DNS-SD do Windows não procura outros computadores (erro %1)</translation>
    </message>
    <message>
        <source>o Windows não anunciou este computador (erro %1)</source>
        <translation>o Windows não anunciou este computador (erro %1)</translation>
    </message>
    <message>
        <source>o Windows não anunciou este computador</source>
        <translation>o Windows não anunciou este computador</translation>
    </message>
    <message>
        <source>este Windows não tem DNS-SD (Windows 10 versão 1903 ou posterior)</source>
        <translation>este Windows não tem DNS-SD (Windows 10 versão 1903 ou posterior)</translation>
    </message>
</context>
<context>
    <name>PickDialogs</name>
    <message>
        <source>Font</source>
        <translation>Fonte</translation>
    </message>
    <message>
        <source>&amp;Color:</source>
        <translation>&amp;Cor:</translation>
    </message>
</context>
<context>
    <name>ReadOnlyFile</name>
    <message>
        <source>não foi possível abrir o arquivo</source>
        <translation>não foi possível abrir o arquivo</translation>
    </message>
    <message>
        <source>não foi possível ler o tamanho do arquivo</source>
        <translation>não foi possível ler o tamanho do arquivo</translation>
    </message>
    <message>
        <source>o arquivo terminou antes do esperado ou não pôde ser lido</source>
        <translation>o arquivo terminou antes do esperado ou não pôde ser lido</translation>
    </message>
    <message>
        <source>é uma pasta</source>
        <translation>é uma pasta</translation>
    </message>
    <message>
        <source>não é um arquivo comum</source>
        <translation>não é um arquivo comum</translation>
    </message>
    <message>
        <source>o arquivo terminou antes do esperado</source>
        <translation>o arquivo terminou antes do esperado</translation>
    </message>
</context>
<context>
    <name>ResponderSession</name>
    <message>
        <source>Nota de %1 descartada: a chave de sessão não chegou a tempo</source>
        <translation>Nota de %1 descartada: a chave de sessão não chegou a tempo</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: o tamanho da nota não chegou a tempo depois da troca de chaves</source>
        <translation>Nota de %1 descartada: o tamanho da nota não chegou a tempo depois da troca de chaves</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: chegaram %2 bytes em %3 ms, abaixo da taxa mínima de %4 bytes/s (%5 de %6 bytes recebidos)</source>
        <translation>Nota de %1 descartada: chegaram %2 bytes em %3 ms, abaixo da taxa mínima de %4 bytes/s (%5 de %6 bytes recebidos)</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: %2</source>
        <translation>Nota de %1 descartada: %2</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>Erro de criptografia</source>
        <translation>Erro de criptografia</translation>
    </message>
    <message>
        <source>Nota de %1 recusada: o tamanho anunciado (%2 bytes) passa do limite de %3 bytes</source>
        <translation>Nota de %1 recusada: o tamanho anunciado (%2 bytes) passa do limite de %3 bytes</translation>
    </message>
    <message>
        <source>Nota de %1 recusada: o tamanho anunciado (%2 bytes) passa do espaço livre no disco das notas</source>
        <translation>Nota de %1 recusada: o tamanho anunciado (%2 bytes) passa do espaço livre no disco das notas</translation>
    </message>
    <message>
        <source>Nota de %1 recusada: não foi possível gravar na pasta %2: %3</source>
        <translation>Nota de %1 recusada: não foi possível gravar na pasta %2: %3</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: não foi possível gravar: %2</source>
        <translation>Nota de %1 descartada: não foi possível gravar: %2</translation>
    </message>
    <message>
        <source>Nota de %1 recusada: as notas em recepção já ocupam o limite de %2 bytes de memória</source>
        <translation>Nota de %1 recusada: as notas em recepção já ocupam o limite de %2 bytes de memória</translation>
    </message>
    <message>
        <source>nota incompleta: o registro passa do tamanho anunciado (%1 bytes)</source>
        <translation>nota incompleta: o registro passa do tamanho anunciado (%1 bytes)</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: chegaram %2 de %3 bytes</source>
        <translation>Nota de %1 descartada: chegaram %2 de %3 bytes</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: o remetente parou de enviar depois de %2 de %3 bytes</source>
        <translation>Nota de %1 descartada: o remetente parou de enviar depois de %2 de %3 bytes</translation>
    </message>
    <message>
        <source>Nota de %1 descartada: chegaram só %2 de %3 bytes no tempo permitido</source>
        <translation>Nota de %1 descartada: chegaram só %2 de %3 bytes no tempo permitido</translation>
    </message>
</context>
<context>
    <name>SendFailure</name>
    <message>
        <source>conexão recusada (o Quillpost não está recebendo notas ali)</source>
        <translation>conexão recusada (o Quillpost não está recebendo notas ali)</translation>
    </message>
    <message>
        <source>o destinatário não atendeu a tempo</source>
        <translation>o destinatário não atendeu a tempo</translation>
    </message>
    <message>
        <source>computador não encontrado</source>
        <translation>computador não encontrado</translation>
    </message>
    <message>
        <source>não foi possível conectar (%1)</source>
        <translation>não foi possível conectar (%1)</translation>
    </message>
    <message>
        <source>não foi possível usar o endereço local %1 (%2)</source>
        <translation>não foi possível usar o endereço local %1 (%2)</translation>
    </message>
    <message>
        <source>o destinatário encerrou a conexão</source>
        <translation>o destinatário encerrou a conexão</translation>
    </message>
    <message>
        <source>o destinatário não respondeu a tempo</source>
        <translation>o destinatário não respondeu a tempo</translation>
    </message>
    <message>
        <source>o destinatário recusou a chave de sessão</source>
        <translation>o destinatário recusou a chave de sessão</translation>
    </message>
    <message>
        <source>o destinatário não gravou a nota (conexão interrompida)</source>
        <translation>o destinatário não gravou a nota (conexão interrompida)</translation>
    </message>
    <message>
        <source>o destinatário não confirmou o recebimento da nota</source>
        <translation>o destinatário não confirmou o recebimento da nota</translation>
    </message>
    <message>
        <source>a nota é grande demais para ser enviada</source>
        <translation>a nota é grande demais para ser enviada</translation>
    </message>
    <message>
        <source>não entregue: %1</source>
        <translation>não entregue: %1</translation>
    </message>
</context>
<context>
    <name>Shell</name>
    <message>
        <source>Não foi possível criar a pasta temporária: %1</source>
        <translation>Não foi possível criar a pasta temporária: %1</translation>
    </message>
    <message>
        <source>Não foi possível criar a pasta temporária em %1</source>
        <translation>Não foi possível criar a pasta temporária em %1</translation>
    </message>
    <message>
        <source>Não há programa para abrir o arquivo %1</source>
        <translation>Não há programa para abrir o arquivo %1</translation>
    </message>
    <message>
        <source>Não foi possível abrir o arquivo %1</source>
        <translation>Não foi possível abrir o arquivo %1</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>não foi possível criar %1; outro Quillpost nesta tela não será percebido</source>
        <translation>não foi possível criar %1; outro Quillpost nesta tela não será percebido</translation>
    </message>
    <message>
        <source>O Quillpost já está aberto nesta tela, mas não respondeu.</source>
        <translation>O Quillpost já está aberto nesta tela, mas não respondeu.</translation>
    </message>
    <message>
        <source>outro Quillpost nesta tela não poderá chamar este: %1</source>
        <translation>outro Quillpost nesta tela não poderá chamar este: %1</translation>
    </message>
    <message>
        <source>Nenhum Quillpost está aberto nesta tela.</source>
        <translation>Nenhum Quillpost está aberto nesta tela.</translation>
    </message>
    <message>
        <source>O Quillpost aberto nesta tela não respondeu a tempo.</source>
        <translation>O Quillpost aberto nesta tela não respondeu a tempo.</translation>
    </message>
    <message>
        <source>O Quillpost foi encerrado, mas algumas notas não puderam ser gravadas.</source>
        <translation>O Quillpost foi encerrado, mas algumas notas não puderam ser gravadas.</translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>arquivo não encontrado</source>
        <translation>arquivo não encontrado</translation>
    </message>
</context>
</TS>
