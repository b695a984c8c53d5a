package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvents;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.InteractionHand;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingIncomingDamageEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onIncomingDamage(LivingIncomingDamageEvent event) {
        LivingEntity target = event.getEntity();
        if (!(target.level() instanceof ServerLevel serverLevel) || !(event.getSource().getEntity() instanceof Player attacker)) {
            return;
        }
        ItemStack weapon = attacker.getMainHandItem();
        if (!BuiltInRegistries.ITEM.getKey(weapon.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (attacker.getCooldowns().isOnCooldown(@cooldownKey(weapon))) {
            return;
        }
        ItemStack held = target.getMainHandItem();
        if (held.isEmpty() || attacker.getRandom().nextInt(100) >= {{DISARMCHANCE}}) {
            return;
        }
        target.setItemInHand(InteractionHand.MAIN_HAND, ItemStack.EMPTY);
        @drop(target, serverLevel, held);
        serverLevel.playSound(null, target.blockPosition(), SoundEvents.ITEM_BREAK, SoundSource.PLAYERS, 0.8F, 0.8F);
        int cooldown = {{COOLDOWN}};
        if (cooldown > 0) {
            attacker.getCooldowns().addCooldown(@cooldownKey(weapon), cooldown);
        }
    }
}
