package {{PACKAGE}};

import java.util.Map;
import java.util.UUID;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvents;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.effect.MobEffectInstance;
import net.minecraft.world.effect.MobEffects;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingIncomingDamageEvent;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // Game time at which each raging player's rage ends.
    private static final Map<UUID, Long> RAGE_ENDS = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.getCooldowns().isOnCooldown(@cooldownKey(stack))) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            int duration = {{DURATION}};
            int power = {{POWER}};
            player.addEffect(new MobEffectInstance(MobEffects.@STRENGTH, duration, power));
            player.addEffect(new MobEffectInstance(MobEffects.@SPEED, duration, power));
            RAGE_ENDS.put(player.getUUID(), serverLevel.getGameTime() + duration);
            serverLevel.playSound(null, player.blockPosition(), SoundEvents.RAVAGER_ROAR, SoundSource.PLAYERS, 1.0F, 1.0F);
            int cooldown = {{COOLDOWN}};
            if (cooldown > 0) {
                player.getCooldowns().addCooldown(@cooldownKey(stack), cooldown);
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onIncomingDamage(LivingIncomingDamageEvent event) {
        if (!(event.getEntity() instanceof Player player) || !(player.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        Long ends = RAGE_ENDS.get(player.getUUID());
        if (ends == null) {
            return;
        }
        if (serverLevel.getGameTime() >= ends) {
            RAGE_ENDS.remove(player.getUUID());
            return;
        }
        event.setAmount((float) (event.getAmount() * (1.0 + {{DAMAGETAKENPERCENT}} / 100.0)));
    }
}
