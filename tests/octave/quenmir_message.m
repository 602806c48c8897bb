function text = quenmir_message(err)
% QUENMIR_MESSAGE  '[identifier] message' of a caught error, 'accepted' for
% none, for the messages of failed checks.
if isempty(err)
    text = 'accepted';
else
    text = sprintf('[%s] %s', err.identifier, err.message);
end
end
